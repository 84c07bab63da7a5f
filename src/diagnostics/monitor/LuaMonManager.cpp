/*
 * Connects the LuaMon component to a Lua environment and to the engine's log. Init stores the
 * environment in static state, copies the settings into a new component and installs the static
 * callbacks; it has to come before StartWebServer, which does nothing without a component.
 * LuaMonRunFun turns a received path and code into a chunk for RunChunk and returns the results or
 * the error as a reply string. ProcessExceptionReport works in the other direction, passing engine
 * log messages to the monitor's log callback.
 */
#include "src/diagnostics/monitor/LuaMonManager.h"
#include "engine/core/Text.h"

#include <lauxlib.h>
#include <lua.h>

#include <cstdio>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "lua/LuaEnv.h"
#include "src/diagnostics/monitor/ClientController.h"

namespace qelt {

namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// as one.
std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Lowers just the ASCII letters of the text, so the suffix must be given in lower case.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// A Lua string literal, so that a module name from the network stays one argument.
std::string luaQuoted(std::string_view text) {
    std::string out = "'";
    for (unsigned char c : text) {
        if (c == '\\' || c == '\'') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            // Three digits are written even for small codes, so that a digit following in the text
            // is not read as part of the escape: a line feed before "1" becomes \0101.
            std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "'";
}

}  // namespace

void LuaMonManager::Init(GameObject* mountObject, lua::LuaEnv& luaEnv) {
    _luaEnv = &luaEnv;
    envState_ = luaEnv.shared();
    // A second call for the same object ends here: the new environment is already in place, but
    // settings and callbacks stay as they were.
    if (mountObject->getComponent<LuaMon>()) return;
    LuaMon* mon = mountObject->addComponent<LuaMon>();
    luamon = Ref<LuaMon>(mon);
    mon->projectName = GameTitle;
    mon->key = AccessKey;
    mon->isEnable = true;
    mon->isCacheLog = false;
    mon->probeUrl = ProbeUrl;
    mon->gatewayHost = GatewayHost;
    mon->registryUrl = RegistryUrl;
    if (!ListenAddress.empty()) mon->hostName = ListenAddress;
    mon->isAnnounceKey = AnnounceKey;
    mon->maxConnections = MaxConnections;
    mon->handshakeTimeout = HandshakeTimeout;
    LuaMon::LuaMonRunFun = &LuaMonManager::LuaMonRunFun;
    LuaMon::LuaMonLogSetting = &LuaMonManager::LuaMonLogSetting;
    Application& app = mountObject->engine().application();
    // One subscription per engine, however often a host is created.
    if (subscribedTo_ == &app && logToken_) app.logMessageReceived.remove(logToken_);
    subscribedTo_ = &app;
    logToken_ = app.logMessageReceived.add(&LuaMonManager::ProcessExceptionReport);
}

void LuaMonManager::StartWebServer() {
    if (LuaMon* mon = luamon.get()) mon->StartWebServer();
}

void LuaMonManager::ProcessExceptionReport(const std::string& message, const std::string&, LogType type) {
    LuaMon::LogFun fun = LuaMon::LuaMonLogFun.get();
    if (!fun) return;
    const char* prefix = type == LogType::Error || type == LogType::Exception ? "10@"
                         : type == LogType::Warning                           ? "11@"
                                                                              : "12@";
    fun(prefix, message);
}

std::string LuaMonManager::SourceRoot() {
    return Application::current().dataPath() + "../../GameLua/";
}

std::vector<std::string> LuaMonManager::RunChunk(std::string_view code) {
    // The closed flag is read through the shared state before _luaEnv is used, as that is a plain
    // pointer and does not keep the environment alive.
    if (!_luaEnv || !envState_ || envState_->closed.load())
        throw std::runtime_error("the Lua environment is gone");
    lua_State* L = _luaEnv->state();
    // Stack plan: the traceback handler sits at base + 1 and the chunk at base + 2; on success the
    // results replace the chunk from base + 2 up.
    const int base = lua_gettop(L);
    lua::pushTracebackHandler(L);
    // Text only: a precompiled chunk from the network could break the interpreter's memory safety.
    int status = luaL_loadbufferx(L, code.data(), code.size(), "chunk", "t");
    if (status == LUA_OK) status = lua::enterScript(envState_.get(), L, 0, LUA_MULTRET, base + 1);
    if (status != LUA_OK) {
        lua_remove(L, base + 1);
        lua::throwLuaError(L, status);
    }
    std::vector<std::string> values;
    const int top = lua_gettop(L);
    for (int i = base + 2; i <= top; ++i) {
        std::size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        // luaL_tolstring pushes the string it returns, so the bytes are copied before the pop;
        // passing the length keeps embedded zeros.
        values.emplace_back(text, length);
        lua_pop(L, 1);
    }
    lua_settop(L, base);
    return values;
}

// Replies "03@" plus the results, or "00@" plus the message of a caught exception. A test file
// runs the code that was sent; a hot reload uses just the path and leaves luaCode unused; other
// files are acknowledged without running.
std::string LuaMonManager::LuaMonRunFun(const std::string&, const std::string& luaPath,
                                        const std::string& luaCode,
                                        const std::shared_ptr<ClientController>& client) {
    try {
        const std::string root = SourceRoot();
        std::string path = text::replaceAll(text::replaceAll(luaPath, "\\", "/"), "//", "/");
        if (characterCount(path) < 9)
            throw std::out_of_range("the path '" + path + "' is shorter than 9 characters");
        const bool isTest = endsWithIgnoringCase(path, "@test.lua");
        std::vector<std::string> values;
        if (client && client->hotload && path.rfind(root, 0) == 0 && !isTest) {
            // With the root removed, "ui/Main.lua" loses its last four characters and becomes
            // "ui.Main", so the chunk is hotReload('ui.Main'). Under four characters the length
            // subtraction would wrap.
            std::string module = path.substr(root.size());
            if (module.size() < 4) throw std::out_of_range("the path '" + path + "' names no module");
            module = text::replaceAll(module.substr(0, module.size() - 4), "/", ".");
            values = RunChunk("hotReload(" + luaQuoted(module) + ")");
        } else if (isTest) {
            values = RunChunk(luaCode);
        } else {
            return "03@";
        }
        std::string reply = "03@";
        for (const auto& value : values) reply += " " + value + " ";
        return reply;
    } catch (const std::exception& e) {
        return std::string("00@") + e.what();
    }
}

void LuaMonManager::LuaMonLogSetting(const std::string& type, const std::string& content) {
    if (type != "--log") return;
    const bool e = content.find('0') != std::string::npos;
    const bool w = content.find('1') != std::string::npos;
    const bool i = content.find('2') != std::string::npos;
    // Order matters: the full set is tested before the pairs, and the pairs before single kinds.
    // Content "02" sets e and i and reports that pair; with none of the three digits nothing is
    // logged.
    const char* kinds = e && w && i ? "全部"
                        : e && w    ? "错误、警告"
                        : e && i    ? "错误、信息"
                        : w && i    ? "警告、信息"
                        : e         ? "错误"
                        : i         ? "信息"
                        : w         ? "警告"
                                    : nullptr;
    Engine* engine = Engine::currentOrNull();
    if (kinds && engine) engine->console().log(std::string("LuaMon：日志类型\u00A0->\u00A0") + kinds);
}

QELT_REFLECT(LuaMonManager) {
    cls.staticField("luamon", &LuaMonManager::luamon);
    cls.staticField("GameTitle", &LuaMonManager::GameTitle);
    cls.staticField("AccessKey", &LuaMonManager::AccessKey);
    cls.staticField("ProbeUrl", &LuaMonManager::ProbeUrl);
    cls.staticField("GatewayHost", &LuaMonManager::GatewayHost);
    cls.staticField("RegistryUrl", &LuaMonManager::RegistryUrl);
    cls.staticField("ListenAddress", &LuaMonManager::ListenAddress);
    cls.staticField("AnnounceKey", &LuaMonManager::AnnounceKey);
    cls.staticField("MaxConnections", &LuaMonManager::MaxConnections);
    cls.staticField("HandshakeTimeout", &LuaMonManager::HandshakeTimeout);
    cls.staticMethod("StartWebServer", &LuaMonManager::StartWebServer);
}

}  // namespace qelt
