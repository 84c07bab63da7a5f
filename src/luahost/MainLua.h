#pragma once

#include <lua.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/reflect/Value.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "src/luahost/SingletonBehaviour.h"
#include "src/ui/UIHostHooks.h"

namespace qelt {

class TextAsset;
class Time;

// The Lua host: owns the game's one Lua environment, loads the scripts from the script dictionary and
// forwards frame time, application events, server messages and native callbacks to the script globals.
class MainLua final : public SingletonBehaviour<MainLua> {
    QELT_OBJECT(MainLua)
public:
    using UpdateD = lua::Hook<void(float time, float realtimeSinceStartup, float deltaTime)>;
    using ListenerTocD = lua::Hook<void(std::span<const std::uint8_t> bytes, int socketType)>;
    using SendClientCmdD = lua::Hook<void(std::string cmd, std::string param1, std::string param2,
                                          std::string param3, int type)>;
    using LowMemoryWarningD = lua::Hook<void()>;
    using ScriptDictionary = std::map<std::string, std::shared_ptr<TextAsset>>;

    static constexpr int TickCount = 100;

    // Script module name -> its text asset. Filled by the launcher; each entry is served once.
    static inline ScriptDictionary LuaDic;
    // Click-sound hook (sound, clicked object's name), assigned by the scripts; the interface
    // listeners call it. It is the listeners' own seam, so both sides see one value.
    static inline std::function<void(const std::string& sound, const std::string& objectName)>& UIClickSound =
        UIHostHooks::UIClickSound;

    // The allocator of the next host's environment (null: the binding's own); tools count with it.
    static inline lua_Alloc EnvAllocator = nullptr;
    static inline void* EnvAllocatorData = nullptr;

    MainLua() = default;
    ~MainLua() override;

    void ListenerToc(std::span<const std::uint8_t> bytes, int socketType);
    void ListenerAllToc(std::span<const std::uint8_t> bytes, int socketType);
    void SendClientCmd(const std::string& cmd, const std::string& param1, const std::string& param2,
                       const std::string& param3, int type);
    // Subscribes (true) or unsubscribes (false) LowMemoryListener to the platform's low-memory event.
    void ChangeLowMemoryListener(bool isAdd);
    void LowMemoryListener();
    void AndroidCallBack(const std::string& param);
    // Does nothing in a device build.
    void EditorListener(const std::string& key, const Value& value);
    lua::LuaEnv* GetEnv() const noexcept { return _luaEnv.get(); }
    // The environment as scripts hold it.
    const std::shared_ptr<lua::LuaEnv>& SharedEnv() const noexcept { return _luaEnv; }
    // Empties every hook but the quit hook and stops the component's routines.
    void ClearDelegate();
    // The chunk of the module exactly as `require` named it, taken out of LuaDic; none when absent.
    std::optional<std::string> LuaLoader(std::string& luaFile);

protected:
    void awake() override;
    void update() override;
    void lateUpdate() override;
    void onApplicationPause(bool paused) override;
    void onApplicationQuit() override;
    void onDestroy() override;

private:
    void bindSeams();
    void quitSequence();
    void unsubscribeLowMemory();

    std::shared_ptr<lua::LuaEnv> _luaEnv;
    UpdateD _updateD;
    lua::Hook<void()> _lateUpdateD;
    lua::Hook<void()> _onAppQuitD;
    lua::Hook<void(bool paused)> _onAppPauseD;
    ListenerTocD _listenerToc;
    ListenerTocD _listenerAllToc;
    SendClientCmdD _sendClientCmd;
    LowMemoryWarningD _lowMemoryWarning;
    lua::Hook<void(std::string key, Value value)> _editorListener;
    lua::Hook<void(std::string param)> _androidCallBack;
    int _stepCount = 0;

    Time* time_ = nullptr;
    Event<>* lowMemoryEvent_ = nullptr;
    std::vector<EventToken> lowMemoryTokens_;
};

}  // namespace qelt
