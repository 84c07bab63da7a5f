/*
 * Owns the Lua environment and carries engine, network and platform events to global script
 * functions. On awake it creates the environment, installs the module loader, runs the entry
 * script and only then fetches the frame, pause, quit and Android hooks, because that script has
 * to define them first. The message and low-memory hooks are fetched when first needed. Shutdown
 * goes the other way: the quit flag is raised, the hooks are released, the script's quit handler
 * runs once, and the environment is disposed last.
 */
#include "src/luahost/MainLua.h"

#include "engine/assets/TextAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "src/diagnostics/monitor/LuaMonManager.h"
#include "src/luahost/CommonVar.h"
#include "src/net/ClientCmd.h"
#include "src/net/ProtoLayer.h"

namespace qelt {

MainLua::~MainLua() {
    // Covers a host whose onDestroy did not run; after onDestroy the pointer is null and nothing
    // happens here.
    if (_luaEnv) _luaEnv->dispose();
}

void MainLua::awake() {
    SingletonBehaviour::awake();
    bindSeams();
    Engine& engine = gameObject()->engine();
    time_ = &engine.time();
    lowMemoryEvent_ = &engine.application().lowMemory;

    _luaEnv = EnvAllocator ? std::make_shared<lua::LuaEnv>(EnvAllocator, EnvAllocatorData)
                           : std::make_shared<lua::LuaEnv>();
    // The loader holds a bare pointer to the host. That works because onDestroy and the destructor
    // both dispose of the environment before the host is gone.
    _luaEnv->addLoader([this](const std::string& module) {
        std::string luaFile = module;
        return LuaLoader(luaFile);
    });
    // Modules come from the script dictionary only: never from the working directory or a native library.
    _luaEnv->closeStandardSearchers();
    // This module also comes through LuaLoader, so LuaDic must already hold the key
    // "First.FirstLua" when awake runs.
    _luaEnv->doString("require 'First.FirstLua'", "chunk");

    // Fetched once: a handler the scripts define later is never called.
    _updateD = _luaEnv->hook<void(float, float, float)>("Update");
    _lateUpdateD = _luaEnv->hook<void()>("LateUpdate");
    _onAppPauseD = _luaEnv->hook<void(bool)>("OnApplicationPause");
    _onAppQuitD = _luaEnv->hook<void()>("OnApplicationQuit");
    _androidCallBack = _luaEnv->hook<void(std::string)>("AndroidCallBack");

    LuaMonManager::Init(gameObject(), *_luaEnv);
}

// The protocol layer, the client-command objects and the interface listeners reach the host through
// their own static seams, so they need not know it.
void MainLua::bindSeams() {
    // Each lambda captures nothing and asks for the current host when called, so a message that
    // arrives with no host is dropped.
    ProtoLayer::Listener.ListenerToc = [](std::span<const std::uint8_t> body, int socketType) {
        if (MainLua* host = Instance()) host->ListenerToc(body, socketType);
    };
    ProtoLayer::Listener.ListenerAllToc = [](std::span<const std::uint8_t> body, int socketType) {
        if (MainLua* host = Instance()) host->ListenerAllToc(body, socketType);
    };
    ClientCmd::SendClientCmd = [](const std::string& cmd, const std::string& param1,
                                  const std::string& param2, const std::string& param3, std::int32_t type) {
        if (MainLua* host = Instance()) host->SendClientCmd(cmd, param1, param2, param3, type);
    };
    UIHostHooks::IsQuitApp = [] { return CommonVar::IsQuitApp; };
    // The fonts are read at each call, so one assigned after this binding still takes effect.
    UIHostHooks::DefaultFont = [](bool title) { return title ? CommonVar::TitleFont : CommonVar::GameFont; };
}

// Hands out a module once: its entry is erased even if the asset turns out to be unusable, so a
// second request finds nothing unless LuaDic is filled again. This suits require, which remembers
// loaded modules. The key must equal the name given to require, dots included.
std::optional<std::string> MainLua::LuaLoader(std::string& luaFile) {
    auto it = LuaDic.find(luaFile);
    if (it == LuaDic.end()) return std::nullopt;
    std::shared_ptr<TextAsset> asset = std::move(it->second);
    LuaDic.erase(it);
    if (!asset || asset->isDestroyed()) return std::nullopt;
    // Copied, because this function's reference to the asset ends on return.
    return std::string(asset->text());
}

void MainLua::update() {
    if (_updateD) {
        _updateD(static_cast<float>(time_->time()), static_cast<float>(time_->realtimeSinceStartup()),
                 static_cast<float>(time_->deltaTime()));
    }
    // Counts updates whether or not a script handler exists. If TickCount were 3, the first two
    // updates would only count and the third would tick the environment and start again from 0.
    if (++_stepCount >= TickCount) {
        if (_luaEnv) _luaEnv->tick();
        _stepCount = 0;
    }
}

void MainLua::lateUpdate() {
    if (_lateUpdateD) _lateUpdateD();
}

void MainLua::onApplicationPause(bool paused) {
    if (_onAppPauseD) _onAppPauseD(paused);
}

void MainLua::onApplicationQuit() {
    quitSequence();
}

// Runs on application quit and again from onDestroy; the second pass finds the hooks empty and
// changes nothing. The flag goes up first, so components stop calling scripts before anything is
// released, and it is already set while the quit handler runs.
void MainLua::quitSequence() {
    CommonVar::IsQuitApp = true;
    _updateD.reset();
    _lateUpdateD.reset();
    _androidCallBack.reset();
    _onAppPauseD.reset();
    _listenerToc.reset();
    _listenerAllToc.reset();
    _sendClientCmd.reset();
    _lowMemoryWarning.reset();
    _editorListener.reset();
    stopAllCoroutines();
    // Emptied before the call, so a handler that fails is still never called a second time.
    if (_onAppQuitD) {
        // The local copy keeps the function alive during the call although the member is already
        // empty.
        lua::Hook<void()> quit = _onAppQuitD;
        _onAppQuitD.reset();
        quit();
    }
}

void MainLua::onDestroy() {
    SingletonBehaviour::onDestroy();
    // A refused second host never made an environment: its end must not stop the running one.
    if (!_luaEnv) return;
    // The event belongs to the application, not to this host, so the subscriptions have to be
    // taken back before the environment goes.
    unsubscribeLowMemory();
    quitSequence();
    // Other owners may share this pointer, so the environment is closed explicitly and not left to
    // the reset.
    _luaEnv->dispose();
    _luaEnv.reset();
}

// The hook is looked up on the first message, so scripts may define ListenerToc after startup.
// Until they do, messages are dropped and each one repeats the lookup.
void MainLua::ListenerToc(std::span<const std::uint8_t> bytes, int socketType) {
    if (!_listenerToc) {
        if (!_luaEnv || _luaEnv->disposed()) return;
        _listenerToc = _luaEnv->hook<void(std::span<const std::uint8_t>, int)>("ListenerToc");
        if (!_listenerToc) return;
    }
    _listenerToc(bytes, socketType);
}

void MainLua::ListenerAllToc(std::span<const std::uint8_t> bytes, int socketType) {
    if (!_listenerAllToc) {
        if (!_luaEnv || _luaEnv->disposed()) return;
        _listenerAllToc = _luaEnv->hook<void(std::span<const std::uint8_t>, int)>("ListenerAllToc");
        if (!_listenerAllToc) return;
    }
    _listenerAllToc(bytes, socketType);
}

void MainLua::SendClientCmd(const std::string& cmd, const std::string& param1, const std::string& param2,
                            const std::string& param3, int type) {
    if (_sendClientCmd) _sendClientCmd(cmd, param1, param2, param3, type);
}

void MainLua::ChangeLowMemoryListener(bool isAdd) {
    if (!lowMemoryEvent_) return;
    if (isAdd) {
        // Each add is a subscription of its own: after two adds the listener runs twice per event,
        // and one removal leaves it running once. The host reference is checked when the event
        // fires.
        lowMemoryTokens_.push_back(lowMemoryEvent_->add([host = Ref<MainLua>(this)] {
            if (MainLua* h = host.get()) h->LowMemoryListener();
        }));
    } else if (!lowMemoryTokens_.empty()) {
        // As a delegate list does: the latest subscription goes first.
        lowMemoryEvent_->remove(lowMemoryTokens_.back());
        lowMemoryTokens_.pop_back();
    }
}

// Needs no null check on the event, since tokens exist only if ChangeLowMemoryListener found it
// set.
void MainLua::unsubscribeLowMemory() {
    for (EventToken token : lowMemoryTokens_) lowMemoryEvent_->remove(token);
    lowMemoryTokens_.clear();
}

void MainLua::LowMemoryListener() {
    if (!_lowMemoryWarning) {
        if (!_luaEnv || _luaEnv->disposed()) return;
        _lowMemoryWarning = _luaEnv->hook<void()>("LowMemoryWarning");
        if (!_lowMemoryWarning) return;
    }
    _lowMemoryWarning();
}

void MainLua::AndroidCallBack(const std::string& param) {
    if (_androidCallBack) _androidCallBack(param);
}

void MainLua::EditorListener(const std::string&, const Value&) {}

// Releases the same hooks as quitSequence but leaves the quit flag and the quit handler alone. The
// message and low-memory hooks come back at their next use; the update, late update, pause and
// Android hooks are fetched only in awake, so they stay silent.
void MainLua::ClearDelegate() {
    _updateD.reset();
    _lateUpdateD.reset();
    _androidCallBack.reset();
    _onAppPauseD.reset();
    _listenerToc.reset();
    _listenerAllToc.reset();
    _sendClientCmd.reset();
    _lowMemoryWarning.reset();
    _editorListener.reset();
    stopAllCoroutines();
}

QELT_REFLECT(MainLua) {
    cls.base<Behaviour>();
    reflectSingletonBehaviour(cls);
    cls.staticField("LuaDic", &MainLua::LuaDic);
    cls.staticField("UIClickSound", &UIHostHooks::UIClickSound);
    cls.constant("TickCount", MainLua::TickCount);
    // Scripts pass a byte list, which the lambda hands to the span version as a view without
    // copying it again.
    cls.method("ListenerToc", [](MainLua& host, const std::vector<std::uint8_t>& bytes, int socketType) {
        host.ListenerToc(bytes, socketType);
    });
    cls.method("ListenerAllToc", [](MainLua& host, const std::vector<std::uint8_t>& bytes, int socketType) {
        host.ListenerAllToc(bytes, socketType);
    });
    cls.method("SendClientCmd", &MainLua::SendClientCmd);
    cls.method("ChangeLowMemoryListener", &MainLua::ChangeLowMemoryListener);
    cls.method("LowMemoryListener", &MainLua::LowMemoryListener);
    cls.method("AndroidCallBack", &MainLua::AndroidCallBack);
    cls.method("EditorListener", &MainLua::EditorListener);
    cls.method("GetEnv", [](const MainLua& host) { return host.SharedEnv(); });
    cls.method("ClearDelegate", &MainLua::ClearDelegate);
}

// The environment as scripts hold it (MainLua.GetEnv, MiniGameBehaviour.init); registered here, where
// the host that hands it out is sure to be linked.
QELT_REFLECT(lua::LuaEnv) {
    cls.name("LuaEnv");
    // Two entries share the name DoString and differ in argument count, so scripts may leave out
    // the chunk name.
    cls.method("DoString", [](lua::LuaEnv& env, const std::string& chunk) { env.doString(chunk); });
    cls.method("DoString", [](lua::LuaEnv& env, const std::string& chunk, const std::string& chunkName) {
        env.doString(chunk, chunkName);
    });
    cls.method("Tick", [](lua::LuaEnv& env) { return static_cast<int>(env.tick()); });
}

}  // namespace qelt
