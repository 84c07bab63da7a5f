#pragma once

#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/SceneManager.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "src/luahost/Singleton.h"

namespace qelt {

class AssetBundle;
class Scene;

// Runs a mini game in a Lua environment of its own, from its own script package, and hands it its frame,
// scene and template events. It exists once (created on first access) until it is destroyed; after that it
// is not created again until ResetState.
class MiniGameBehaviour final : public Singleton<MiniGameBehaviour> {
    QELT_OBJECT(MiniGameBehaviour)
public:
    static inline float lastGCTime = 0.0f;
    static constexpr float GCInterval = 1.0f;
    static inline bool miniGameExit = false;

    MiniGameBehaviour() = default;
    ~MiniGameBehaviour() override;

    std::shared_ptr<lua::LuaEnv> luaEnv;
    lua::Hook<void(Scene*, LoadSceneMode, int)> m_onSceneLoaded;
    lua::Hook<void(Scene*, int)> m_onSceneUnLoad;
    lua::Hook<void(float deltaTime, float unscaledDeltaTime)> m_UpdateEvent;
    lua::Hook<void(float fixedDeltaTime)> m_FixedUpdateEvent;
    lua::Hook<void()> m_LateUpdateEvent;
    lua::Hook<void(std::string state, int id)> prefabEventFunc;
    std::string luaFilePath;
    std::shared_ptr<AssetBundle> codeBundle;

    static bool GameState() { return miniGameExit; }
    static void ResetState() { miniGameExit = false; }

    // Starts the mini game from the package in the streaming-assets folder; returns its environment.
    lua::LuaEnv* init();
    // The same from a package already loaded (from memory or a request); a null package runs no script.
    lua::LuaEnv* init(std::shared_ptr<AssetBundle> package);
    void launchPrefabEvent(const std::string& prefabState, int prefabGuid);
    // Lets `require` take modules from the package: the text asset of exactly the module's name.
    void addLoader();

protected:
    void update() override;
    void fixedUpdate() override;
    void lateUpdate() override;
    void onDestroy() override;

private:
    void launch(std::shared_ptr<AssetBundle> package);
    void unsubscribeScenes();
    void releaseEnv();

    SceneManager* scenes_ = nullptr;
    EventToken loadedToken_ = 0;
    EventToken unloadedToken_ = 0;
};

}  // namespace qelt
