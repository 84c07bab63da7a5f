/*
 * Holds the application's paths and run state, and passes changes of pause, focus and quit on to
 * the game. Each of these changes first updates the stored state, then calls the active
 * behaviours, then raises the matching event, so behaviours hear of it before event listeners do.
 * Exceptions from listeners go to the engine's log. Quitting takes two steps: quit records the
 * request and performQuit later carries it out. The end of the file registers the enums and the
 * current application's properties for reflection.
 */
#include "engine/core/Application.h"

#include <cstdlib>
#include <filesystem>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"

namespace qelt {

// A value outside the enum, such as 3, falls past the switch and gives "Unknown". The views point
// at string literals, so they stay valid. The same names stand in the reflection table further
// down; a new platform has to be added to both.
std::string_view runtimePlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::OSXEditor:
            return "OSXEditor";
        case RuntimePlatform::OSXPlayer:
            return "OSXPlayer";
        case RuntimePlatform::WindowsPlayer:
            return "WindowsPlayer";
        case RuntimePlatform::WindowsEditor:
            return "WindowsEditor";
        case RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case RuntimePlatform::LinuxEditor:
            return "LinuxEditor";
        case RuntimePlatform::WebGLPlayer:
            return "WebGLPlayer";
    }
    return "Unknown";
}

Application::Application(Engine& engine) : engine_(engine) {
    // Defaults follow the usual engine's desktop layout; the executable sets its own.
    std::error_code ec;
    // With the error code, a failed lookup yields an empty path instead of throwing; the streaming
    // folder is then "/StreamingAssets".
    const std::string cwd = std::filesystem::current_path(ec).string();
    dataPath_ = cwd;
    streamingAssetsPath_ = cwd + "/StreamingAssets";
    const char* home = std::getenv("HOME");
    const std::string base = home && *home ? std::string(home) + "/.config/qelt" : std::string("/tmp/qelt");
    // With HOME=/home/demo and the default names this is /home/demo/.config/qelt/qelt/qelt-client;
    // with HOME unset or empty it starts at /tmp/qelt. The names are read once here, so changing
    // the company or product later does not move the folders.
    persistentDataPath_ = base + "/" + companyName_ + "/" + productName_;
    temporaryCachePath_ = "/tmp/" + companyName_ + "/" + productName_;
}

Application& Application::current() {
    return Engine::current().application();
}

bool Application::isMobilePlatform() const noexcept {
    return platform_ == RuntimePlatform::Android || platform_ == RuntimePlatform::IPhonePlayer;
}

// Only records the request, so the caller's code runs on; the last exit code given wins.
void Application::quit(int exitCode) {
    exitCode_ = exitCode;
    quitRequested_ = true;
}

namespace {
// Every behaviour that is enabled and active, started or not; held weakly while called.
std::vector<Ref<Behaviour>> activeBehaviours(const std::vector<Behaviour*>& enabled) {
    std::vector<Ref<Behaviour>> out;
    out.reserve(enabled.size());
    // Callbacks may enable or disable behaviours, which changes the frame loop's list, so callers
    // walk this copy. A behaviour enabled during the walk is not called in that round.
    for (Behaviour* b : enabled)
        if (b) out.emplace_back(b);
    return out;
}
}  // namespace

void Application::setPaused(bool paused) {
    if (paused_ == paused) return;
    // Set before the callbacks, so they read the new state and a nested call with the same value
    // returns at once.
    paused_ = paused;
    for (auto& ref : activeBehaviours(engine_.frameLoop().enabled_)) {
        // Checked again just before the call, because an earlier callback may have destroyed,
        // disabled or deactivated this behaviour.
        if (Behaviour* b = ref.get(); b && b->isActiveAndEnabled()) {
            engine_.guarded([b, paused] { b->onApplicationPause(paused); });
        }
    }
    raiseLogged(pauseChanged, paused);
}

void Application::setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    for (auto& ref : activeBehaviours(engine_.frameLoop().enabled_)) {
        if (Behaviour* b = ref.get(); b && b->isActiveAndEnabled()) {
            engine_.guarded([b, focused] { b->onApplicationFocus(focused); });
        }
    }
    raiseLogged(focusChanged, focused);
}

// There is no stored state to compare, so every call raises the event; behaviours have no callback
// of their own here.
void Application::raiseLowMemory() {
    lowMemory.invokeCatching([this](std::exception_ptr e) { engine_.logException(e); });
}

void Application::raiseLogged(Event<bool>& event, bool value) {
    event.invokeCatching([this](std::exception_ptr e) { engine_.logException(e); }, value);
}

void Application::performQuit() {
    if (quitDone_) return;
    // Set before any callback, so a nested call returns above and the quit notices go out once.
    quitDone_ = true;
    quitRequested_ = true;
    for (auto& ref : activeBehaviours(engine_.frameLoop().enabled_)) {
        if (Behaviour* b = ref.get(); b && b->isActiveAndEnabled()) {
            engine_.guarded([b] { b->onApplicationQuit(); });
        }
    }
    quitting.invokeCatching([this](std::exception_ptr e) { engine_.logException(e); });
    // Cleared last: behaviours and quitting listeners still see isPlaying as true while they clean
    // up.
    playing_ = false;
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT_ENUM(RuntimePlatform, "RuntimePlatform") {
    e.values({{"OSXEditor", RuntimePlatform::OSXEditor},
              {"OSXPlayer", RuntimePlatform::OSXPlayer},
              {"WindowsPlayer", RuntimePlatform::WindowsPlayer},
              {"WindowsEditor", RuntimePlatform::WindowsEditor},
              {"IPhonePlayer", RuntimePlatform::IPhonePlayer},
              {"Android", RuntimePlatform::Android},
              {"LinuxPlayer", RuntimePlatform::LinuxPlayer},
              {"LinuxEditor", RuntimePlatform::LinuxEditor},
              {"WebGLPlayer", RuntimePlatform::WebGLPlayer}});
}

QELT_REFLECT_ENUM(NetworkReachability, "NetworkReachability") {
    e.values({{"NotReachable", NetworkReachability::NotReachable},
              {"ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork},
              {"ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork}});
}

QELT_REFLECT(Application) {
    // Looks the application up at each access rather than at registration, so the properties
    // follow whichever engine is current.
    auto a = []() -> Application& { return Application::current(); };
    cls.staticProperty("persistentDataPath", [a] { return a().persistentDataPath(); });
    cls.staticProperty("dataPath", [a] { return a().dataPath(); });
    cls.staticProperty("streamingAssetsPath", [a] { return a().streamingAssetsPath(); });
    cls.staticProperty("temporaryCachePath", [a] { return a().temporaryCachePath(); });
    cls.staticProperty("identifier", [a] { return a().identifier(); });
    cls.staticProperty("productName", [a] { return a().productName(); });
    cls.staticProperty("companyName", [a] { return a().companyName(); });
    cls.staticProperty("version", [a] { return a().version(); });
    cls.staticProperty("engineVersion", [a] { return a().engineVersion(); });
    cls.staticProperty("platform", [a] { return a().platform(); });
    cls.staticProperty("isMobilePlatform", [a] { return a().isMobilePlatform(); });
    cls.staticProperty("isEditor", [a] { return a().isEditor(); });
    cls.staticProperty("isPlaying", [a] { return a().isPlaying(); });
    cls.staticProperty("isFocused", [a] { return a().isFocused(); });
    cls.staticProperty("systemLanguage", [a] { return a().systemLanguage(); });
    cls.staticProperty("internetReachability", [a] { return a().internetReachability(); });
    // This property and runInBackground also take a setter; the others registered here can only be
    // read.
    cls.staticProperty(
        "targetFrameRate", [a] { return a().targetFrameRate(); }, [a](int v) { a().setTargetFrameRate(v); });
    cls.staticProperty(
        "runInBackground", [a] { return a().runInBackground(); }, [a](bool v) { a().setRunInBackground(v); });
    // Two overloads, so that a call without an argument quits with exit code 0.
    cls.staticMethod("Quit", [a] { a().quit(0); });
    cls.staticMethod("Quit", [a](int code) { a().quit(code); });
}

}  // namespace qelt
