/*
 * Hosts a mini game in its own Lua environment, fed by scripts from an asset bundle. Both init
 * forms end in launch, which drops any earlier game, installs the bundle loader, runs the entry
 * module and then binds script globals to hooks. Frame callbacks, scene events and template
 * reports go out through those hooks, and CommonVar::IsQuitApp silences them all. Teardown removes
 * the scene subscriptions before it releases the hooks and the environment.
 */
#include "src/luahost/MiniGameBehaviour.h"

#include <algorithm>

#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/io/AssetBundle.h"
#include "src/luahost/CommonVar.h"

namespace qelt {

// Covers a host destroyed with its game still running; after onDestroy both steps find nothing
// left to do.
MiniGameBehaviour::~MiniGameBehaviour() {
    unsubscribeScenes();
    if (luaEnv) luaEnv->dispose();
}

lua::LuaEnv* MiniGameBehaviour::init() {
    Engine& engine = gameObject()->engine();
    luaFilePath = engine.application().streamingAssetsPath() + "\\MiniGame\\Res\\minigamescript.bundle";
    // The path keeps its backslashes; the file system here separates with slashes.
    std::string filePath = luaFilePath;
    std::replace(filePath.begin(), filePath.end(), '\\', '/');
    launch(AssetBundle::loadFromFile(filePath));
    return luaEnv.get();
}

lua::LuaEnv* MiniGameBehaviour::init(std::shared_ptr<AssetBundle> package) {
    launch(std::move(package));
    return luaEnv.get();
}

void MiniGameBehaviour::launch(std::shared_ptr<AssetBundle> package) {
    // A second start replaces the first game rather than running two.
    unsubscribeScenes();
    releaseEnv();
    codeBundle = std::move(package);
    luaEnv = std::make_shared<lua::LuaEnv>();
    // The loader has to be in place before the next line, whose require reads manager.init from
    // codeBundle.
    addLoader();
    luaEnv->doString("require('manager.init')", "chunk");

    scenes_ = &gameObject()->engine().sceneManager();
    // The handlers hold a Ref and read the hook when the event fires, so a destroyed host or a
    // released hook makes them do nothing.
    Ref<MiniGameBehaviour> self(this);
    m_onSceneLoaded = luaEnv->hook<void(Scene*, LoadSceneMode, int)>("miniOnSceneLoaded");
    loadedToken_ = scenes_->sceneLoaded.add([self](Scene* scene, LoadSceneMode mode) {
        MiniGameBehaviour* host = self.get();
        if (host && host->m_onSceneLoaded && !CommonVar::IsQuitApp)
            host->m_onSceneLoaded(scene, mode, scene->hashCode());
    });
    m_onSceneUnLoad = luaEnv->hook<void(Scene*, int)>("miniOnSceneUnloaded");
    unloadedToken_ = scenes_->sceneUnloaded.add([self](Scene* scene) {
        MiniGameBehaviour* host = self.get();
        if (host && host->m_onSceneUnLoad && !CommonVar::IsQuitApp)
            host->m_onSceneUnLoad(scene, scene->hashCode());
    });
    // Bound only after manager.init has run, so that the globals it defines can be found.
    m_UpdateEvent = luaEnv->hook<void(float, float)>("miniUpdate");
    m_FixedUpdateEvent = luaEnv->hook<void(float)>("miniFixedUpdate");
    m_LateUpdateEvent = luaEnv->hook<void()>("miniLateUpdate");
    prefabEventFunc = luaEnv->hook<void(std::string, int)>("miniOnPrefabEvent");
}

void MiniGameBehaviour::addLoader() {
    if (!luaEnv) return;
    // The bundle is looked up at each require, so the loader serves whichever codeBundle is
    // current and finds nothing once onDestroy has dropped it.
    luaEnv->addLoader(
        [self = Ref<MiniGameBehaviour>(this)](const std::string& module) -> std::optional<std::string> {
            MiniGameBehaviour* host = self.get();
            if (!host || !host->codeBundle) return std::nullopt;
            std::shared_ptr<TextAsset> asset = host->codeBundle->loadAsset<TextAsset>(module);
            if (!asset) return std::nullopt;
            return std::string(asset->text());
        });
}

void MiniGameBehaviour::launchPrefabEvent(const std::string& prefabState, int prefabGuid) {
    if (prefabEventFunc && !CommonVar::IsQuitApp) prefabEventFunc(prefabState, prefabGuid);
}

void MiniGameBehaviour::update() {
    if (CommonVar::IsQuitApp) return;
    const Time& time = gameObject()->engine().time();
    if (m_UpdateEvent) {
        m_UpdateEvent(static_cast<float>(time.deltaTime()), static_cast<float>(time.unscaledDeltaTime()));
    }
    const auto now = static_cast<float>(time.time());
    // The comparison is strict: with a last tick at 10.0 and an interval of 1.0, time 11.0 does
    // not tick but 11.02 does, and 11.02 becomes the new start.
    if (luaEnv && now - lastGCTime > GCInterval) {
        luaEnv->tick();
        lastGCTime = now;
    }
}

void MiniGameBehaviour::fixedUpdate() {
    if (m_FixedUpdateEvent && !CommonVar::IsQuitApp) {
        m_FixedUpdateEvent(static_cast<float>(gameObject()->engine().time().fixedDeltaTime()));
    }
}

void MiniGameBehaviour::lateUpdate() {
    if (m_LateUpdateEvent && !CommonVar::IsQuitApp) m_LateUpdateEvent();
}

void MiniGameBehaviour::onDestroy() {
    // Stops Singleton::instance() from creating a new host until ResetState clears the flag.
    miniGameExit = true;
    if (codeBundle) {
        codeBundle->unload(true);
        codeBundle.reset();
    }
    unsubscribeScenes();
    releaseEnv();
}

// Works from the cached scenes_ pointer and clears it, so a repeated call returns at once; a token
// of 0 means no subscription.
void MiniGameBehaviour::unsubscribeScenes() {
    if (!scenes_) return;
    if (loadedToken_) scenes_->sceneLoaded.remove(loadedToken_);
    if (unloadedToken_) scenes_->sceneUnloaded.remove(unloadedToken_);
    loadedToken_ = unloadedToken_ = 0;
    scenes_ = nullptr;
}

// Hooks refer to functions inside the environment, so they are emptied before it is disposed.
void MiniGameBehaviour::releaseEnv() {
    m_onSceneLoaded.reset();
    m_onSceneUnLoad.reset();
    m_UpdateEvent.reset();
    m_FixedUpdateEvent.reset();
    m_LateUpdateEvent.reset();
    prefabEventFunc.reset();
    if (luaEnv) {
        luaEnv->dispose();
        luaEnv.reset();
    }
}

QELT_REFLECT(MiniGameBehaviour) {
    cls.base<Behaviour>();
    cls.staticField("lastGCTime", &MiniGameBehaviour::lastGCTime);
    cls.constant("GCInterval", MiniGameBehaviour::GCInterval);
    cls.staticField("miniGameExit", &MiniGameBehaviour::miniGameExit);
    cls.field("luaFilePath", &MiniGameBehaviour::luaFilePath);
    cls.staticProperty("instance", [] { return MiniGameBehaviour::instance(); });
    cls.staticProperty("GameState", [] { return MiniGameBehaviour::GameState(); });
    cls.staticMethod("ResetState", &MiniGameBehaviour::ResetState);
    // Returns the shared pointer rather than init's raw one, so scripts share ownership of the
    // environment.
    cls.method("init", [](MiniGameBehaviour& host) {
        host.init();
        return host.luaEnv;
    });
    cls.method("launchPrefabEvent", &MiniGameBehaviour::launchPrefabEvent);
    cls.method("addLoader", &MiniGameBehaviour::addLoader);
}

}  // namespace qelt
