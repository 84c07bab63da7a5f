#include "src/diagnostics/monitor/LuaMon.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "src/diagnostics/monitor/MonitorNetwork.h"
#include "src/diagnostics/monitor/UriText.h"
#include "src/diagnostics/monitor/WSLua.h"
#include "src/diagnostics/monitor/WebSocketServer.h"

namespace qelt {

ClientControllerMap LuaMon::clientControllers;
LuaMon::RunFun LuaMon::LuaMonRunFun;
GuardedValue<LuaMon::LogFun> LuaMon::LuaMonLogFun;
GuardedValue<LuaMon::LogSettingFun> LuaMon::LuaMonLogSetting;
SessionQueue LuaMon::queue;
LogCacheQueue LuaMon::logCache;

namespace {

constexpr std::chrono::milliseconds ProbeTimeout{10000};
constexpr std::chrono::milliseconds GatewayTimeout{5000};
constexpr std::chrono::milliseconds PulseTimeout{10000};

std::string localDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Counts and cuts by code points, so a leading multi-byte character is one character.
std::size_t codePointCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::size_t codePointOffset(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    while (i < text.size() && count > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return i;
}

}  // namespace

struct LuaMon::StartPlan {
    std::string hostName;
    int port = 0;
    int maxPort = 0;
    std::string key;
    bool isStealth = false;
    bool isAnnounceKey = false;
    int maxConnections = 0;
    int handshakeTimeout = 0;
    std::string deviceType, deviceName, deviceModel, projectName, platformName;
    std::string probeUrl, gatewayHost, registryUrl;
    Console* console = nullptr;
    MainThreadQueue* mainThread = nullptr;
    Ref<LuaMon> self;

    // Runs `work` on the main thread if the component still exists then.
    template <class F>
    void onMainThread(F work) const {
        mainThread->post([self = self, work = std::move(work)] {
            if (LuaMon* mon = self.get()) work(*mon);
        });
    }
};

LuaMon::LuaMon() = default;

LuaMon::~LuaMon() {
    // A freed component cannot go on serving: its threads are ended here, without the quit line.
    StopThreads(true);
    if (application_ && quitToken_) application_->quitting.remove(quitToken_);
}

void LuaMon::awake() {
    application_ = &gameObject()->engine().application();
    quitToken_ = application_->quitting.add([this] { Shutdown(); });
}

void LuaMon::start() {
    if (!isEnable) return;
    Engine& engine = gameObject()->engine();
    if (key.empty()) {
        engine.console().error("LuaMon：密钥不能为空");
        return;
    }
    LuaMonLogFun = [self = Ref<LuaMon>(this)](const std::string& type, const std::string& content) {
        if (LuaMon* mon = self.get()) mon->EchoLog(type, content);
    };
    startTime = GetTimeStamp();
    startRealtimeMillis_ = realtimeMillis();
    productName = engine.application().productName();
    deviceType = GetDeviceType();
    deviceName = engine.systemInfo().deviceName();
    deviceModel = engine.systemInfo().deviceModel();
    cacheLogPath = GetLogPath();
    std::error_code ignored;
    std::filesystem::remove(cacheLogPath, ignored);
    if (isCacheLog) {
        std::string now = localDateTime();
        WriteCacheLog("--@日志记录时间：" + now + delimiter);
        WriteCacheLog("12@日志记录时间：" + now + delimiter);
    }
}

void LuaMon::update() {
    if (queue.empty() || !LuaMonRunFun) return;
    std::optional<Session> session = queue.tryPop();
    if (!session) return;
    std::string reply =
        LuaMonRunFun(session->eventType, session->luaPath, session->luaCode, session->clientController);
    if (session->clientController) session->clientController->SendToClient(reply + delimiter);
}

void LuaMon::StartWebServer() {
    if (starting_) return;
    if (auto server = ws(); server && server->running()) return;
    if (thread.joinable()) thread.join();
    Engine& engine = gameObject()->engine();
    StartPlan plan;
    plan.hostName = hostName;
    plan.port = port;
    plan.maxPort = maxPort;
    plan.key = key;
    plan.isStealth = isStealth;
    plan.isAnnounceKey = isAnnounceKey;
    plan.maxConnections = maxConnections;
    plan.handshakeTimeout = handshakeTimeout;
    plan.deviceType = deviceType;
    plan.deviceName = deviceName;
    plan.deviceModel = deviceModel;
    plan.projectName = projectName;
    plan.platformName = std::string(engine.application().platformName());
    plan.probeUrl = probeUrl;
    plan.gatewayHost = gatewayHost;
    plan.registryUrl = registryUrl;
    plan.console = &engine.console();
    plan.mainThread = &engine.mainThreadQueue();
    plan.self = Ref<LuaMon>(this);
    abort_ = false;
    starting_ = true;
    thread = std::thread([this, plan = std::move(plan)] {
        StartServer(plan);
        starting_ = false;
    });
}

void LuaMon::StartServer(const StartPlan& plan) {
    try {
        MonitorNetwork::httpGet(plan.probeUrl, ProbeTimeout, &abort_);
    } catch (const std::exception& e) {
        plan.console->error(e.what());
        plan.onMainThread([](LuaMon& mon) { mon.isInternalNetwork = false; });
        LuaMonLogFun.reset();
        logCache.clear();
        return;
    }
    plan.onMainThread([](LuaMon& mon) { mon.isInternalNetwork = true; });
    int candidate = plan.port;
    for (; candidate < plan.maxPort && !abort_; ++candidate)
        if (StartOnPort(plan, candidate)) break;
    plan.onMainThread([candidate](LuaMon& mon) { mon.port = candidate; });
}

bool LuaMon::StartOnPort(const StartPlan& plan, int candidate) {
    std::string address;
    try {
        address = MonitorNetwork::localAddressVia(plan.gatewayHost, GatewayTimeout);
    } catch (const std::exception& e) {
        plan.console->log(std::string("LuaMon：通过网关获取本机IP出错 -> ") + e.what());
    }
    WebSocketServer::Options options;
    options.address = plan.hostName;
    options.port = candidate;
    options.path = "/lua";
    options.accessKey = plan.key;
    options.maxConnections = plan.maxConnections > 0 ? static_cast<std::size_t>(plan.maxConnections) : 0;
    if (plan.handshakeTimeout > 0)
        options.handshakeTimeout = std::chrono::milliseconds(plan.handshakeTimeout);
    auto server = std::make_shared<WebSocketServer>(options, [] { return std::make_unique<WSLua>(); });
    try {
        server->start();
    } catch (const std::exception& e) {
        plan.console->log(std::string("LuaMon：出错了！ -> ") + e.what());
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        ws_ = server;
    }
    plan.onMainThread([address](LuaMon& mon) { mon.localIp = address; });
    plan.console->log("LuaMon：服务启动成功！-> " + address + ":" + std::to_string(candidate));
    if (std::string warning = ExposureWarning(plan.hostName, plan.key); !warning.empty())
        plan.console->error(warning + " (" + plan.hostName + ":" + std::to_string(candidate) + ")");
    if (!plan.isStealth) Announce(plan, address, candidate);
    return true;
}

void LuaMon::Announce(const StartPlan& plan, const std::string& address, int boundPort) {
    std::string url = plan.registryUrl.empty() ? std::string{} : plan.registryUrl + "/pulse?ip=" + address;
    if (!url.empty()) {
        url += "&port=" + UriText::escapeDataString(std::to_string(boundPort));
        url += "&type=" + UriText::escapeDataString(plan.deviceType);
        url += "&name=" + UriText::escapeDataString(plan.deviceName);
        url += "&model=" + UriText::escapeDataString(plan.deviceModel);
        url += "&project=" + UriText::escapeDataString(plan.projectName);
        if (plan.isAnnounceKey) url += "&key=" + UriText::escapeDataString(plan.key);
        url += "&platform=" + plan.platformName;
    }
    plan.onMainThread([url](LuaMon& mon) { mon.pulseUrl = url; });
    Console* console = plan.console;
    auto pulse = [this, url, console] {
        try {
            MonitorNetwork::httpGet(url.empty() ? std::string{} : url, PulseTimeout, &abort_);
        } catch (const std::exception& e) {
            console->error(e.what());
        }
    };
    pulse();
    timer.start(PulseInterval, pulse);
}

std::shared_ptr<WebSocketServer> LuaMon::ws() const {
    std::lock_guard lock(mutex_);
    return ws_;
}

void LuaMon::Shutdown() {
    StopThreads(false);
}

void LuaMon::StopThreads(bool quietly) {
    abort_ = true;
    bool hadThread = thread.joinable();
    // The start-up thread may still be storing its server, so it ends before the server stops.
    if (hadThread) thread.join();
    std::shared_ptr<WebSocketServer> server;
    {
        std::lock_guard lock(mutex_);
        server = std::move(ws_);
    }
    if (server) server->stop();
    timer.stop();
    if (hadThread && !quietly) {
        if (Engine* engine = Engine::currentOrNull()) engine->console().log("LuaMon：销毁线程");
    }
}

void LuaMon::EchoLog(const std::string& logType, const std::string& logContent) {
    std::string line = logContent + delimiter;
    if (isCacheLog && isInternalNetwork) WriteCacheLog(logType + line);
    std::vector<std::shared_ptr<ClientController>> clients = clientControllers.snapshot();
    if (clients.empty()) {
        if (realtimeMillis() - startRealtimeMillis_ < cacheTime) logCache.push(LogCache{logType, line});
        return;
    }
    for (const auto& client : clients) {
        for (const LogCache& cached : logCache.takeAll()) EchoLogFun(cached.type, cached.log, *client);
        EchoLogFun(logType, line, *client);
    }
}

void LuaMon::EchoLogFun(const std::string& logType, const std::string& logContent,
                        const ClientController& client) {
    if (PassesFilter(logType, client.logMode())) client.SendToClient(logType + logContent);
}

bool LuaMon::PassesFilter(std::string_view logType, std::string_view logMode) {
    if (logType == "--@") return true;
    char wanted = logType == "10@" ? '0' : logType == "11@" ? '1' : logType == "12@" ? '2' : '\0';
    return wanted != '\0' && logMode.find(wanted) != std::string_view::npos;
}

bool LuaMon::IsLoopback(std::string_view host) {
    if (host == "localhost") return true;
    std::string text(host);
    if (text.size() > 1 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    unsigned char v4[4];
    if (inet_pton(AF_INET, text.c_str(), v4) == 1) return v4[0] == 127;
    unsigned char v6[16];
    if (inet_pton(AF_INET6, text.c_str(), v6) != 1) return false;
    static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::equal(v6, v6 + 16, loopback6) || (std::equal(v6, v6 + 12, mapped) && v6[12] == 127);
}

std::string LuaMon::ExposureWarning(std::string_view host, std::string_view accessKey) {
    if (IsLoopback(host) || accessKey != DocumentedKey) return {};
    return "LuaMon：警告！监听本机以外的地址却使用文档里的默认密钥，任何能连到这台设备的人都能在游戏里运行 "
           "Lua"
           " -> 请设置自己的密钥 (the monitor listens beyond loopback with the documented default key: "
           "anyone who"
           " reaches this device can run Lua in the game; set a key of your own)";
}

void LuaMon::ShowCacheLog() {
    std::string text = "--@找不到日志文件";
    std::ifstream in(GetLogPath(), std::ios::binary);
    if (in) {
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    for (const auto& client : clientControllers.snapshot()) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(delimiter, start);
            std::string_view piece = std::string_view(text).substr(
                start, end == std::string::npos ? std::string::npos : end - start);
            if (codePointCount(piece) > 2) {
                std::size_t cut = codePointOffset(piece, 3);
                EchoLogFun(std::string(piece.substr(0, cut)), std::string(piece.substr(cut)) + delimiter,
                           *client);
            }
            if (end == std::string::npos) break;
            start = end + delimiter.size();
        }
    }
}

std::string LuaMon::GetLogPath() {
    Application& app = Application::current();
    RuntimePlatform p = app.platform();
    bool persistent = p == RuntimePlatform::WindowsPlayer || p == RuntimePlatform::IPhonePlayer ||
                      p == RuntimePlatform::Android;
    return (persistent ? app.persistentDataPath() : app.dataPath()) + "/LuaMon.log";
}

std::int64_t LuaMon::GetTimeStamp() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string LuaMon::GetDeviceType() const {
    switch (gameObject()->engine().systemInfo().deviceType()) {
        case DeviceType::Handheld:
            return "Handheld";
        case DeviceType::Console:
            return "Console";
        case DeviceType::Desktop:
            return "Desktop";
        default:
            return "Unknown";
    }
}

std::string LuaMon::decodeBase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean.push_back(c);
    if (clean.size() % 4 != 0) throw std::invalid_argument("not Base64 text: length is not a multiple of 4");
    std::size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < clean.size() - padding; ++i) {
        int v = value(clean[i]);
        if (v < 0) throw std::invalid_argument("not Base64 text: unexpected character");
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

void LuaMon::WriteCacheLog(const std::string& text) {
    std::ofstream out(cacheLogPath, std::ios::binary | std::ios::app);
    out << text;
}

std::int64_t LuaMon::realtimeMillis() const {
    return gameObject()->engine().time().realtimeNanos() / 1000000;
}

QELT_REFLECT(LuaMon) {
    cls.base<Behaviour>();
    cls.field("hostName", &LuaMon::hostName);
    cls.field("projectName", &LuaMon::projectName);
    cls.field("port", &LuaMon::port);
    cls.field("maxPort", &LuaMon::maxPort);
    cls.field("key", &LuaMon::key);
    cls.field("isStealth", &LuaMon::isStealth);
    cls.field("isAnnounceKey", &LuaMon::isAnnounceKey);
    cls.field("maxConnections", &LuaMon::maxConnections);
    cls.field("handshakeTimeout", &LuaMon::handshakeTimeout);
    cls.field("isEnable", &LuaMon::isEnable);
    cls.field("isCacheLog", &LuaMon::isCacheLog);
    cls.field("cacheLogPath", &LuaMon::cacheLogPath);
    cls.field("isInternalNetwork", &LuaMon::isInternalNetwork);
    cls.field("cacheTime", &LuaMon::cacheTime);
    cls.field("startTime", &LuaMon::startTime);
    cls.field("deviceName", &LuaMon::deviceName);
    cls.field("deviceModel", &LuaMon::deviceModel);
    cls.field("deviceType", &LuaMon::deviceType);
    cls.field("pulseUrl", &LuaMon::pulseUrl);
    cls.field("localIp", &LuaMon::localIp);
    cls.field("platform", &LuaMon::platform);
    cls.field("productName", &LuaMon::productName);
    cls.field("probeUrl", &LuaMon::probeUrl);
    cls.field("gatewayHost", &LuaMon::gatewayHost);
    cls.field("registryUrl", &LuaMon::registryUrl);
    cls.constant("delimiter", LuaMon::delimiter);
    cls.method("StartWebServer", &LuaMon::StartWebServer);
    cls.method("GetTimeStamp", [](LuaMon&) { return LuaMon::GetTimeStamp(); });
    cls.method("GetDeviceType", &LuaMon::GetDeviceType);
    cls.staticMethod("ShowCacheLog", &LuaMon::ShowCacheLog);
    cls.staticMethod("GetLogPath", &LuaMon::GetLogPath);
    cls.staticMethod("decodeBase64", [](const std::string& text) { return LuaMon::decodeBase64(text); });
}

}  // namespace qelt
