#pragma once

#include <string>
#include <string_view>

#include "engine/core/Console.h"
#include "engine/core/Event.h"

namespace qelt {

class Engine;
class FrameLoop;

// Numeric values as the usual engine numbers its platforms.
enum class RuntimePlatform : int {
    OSXEditor = 0,
    OSXPlayer = 1,
    WindowsPlayer = 2,
    WindowsEditor = 7,
    IPhonePlayer = 8,
    Android = 11,
    LinuxPlayer = 13,
    LinuxEditor = 16,
    WebGLPlayer = 17,
};
std::string_view runtimePlatformName(RuntimePlatform platform);

enum class NetworkReachability : int {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

// Application facts and events. The paths, identity and platform are settings that the
// executable (or a test) fills in; the driver methods raise the platform's events.
class Application {
public:
    explicit Application(Engine& engine);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& current();

    // ---- folders ----
    const std::string& persistentDataPath() const { return persistentDataPath_; }
    void setPersistentDataPath(std::string path) { persistentDataPath_ = std::move(path); }
    const std::string& dataPath() const { return dataPath_; }
    void setDataPath(std::string path) { dataPath_ = std::move(path); }
    const std::string& streamingAssetsPath() const { return streamingAssetsPath_; }
    void setStreamingAssetsPath(std::string path) { streamingAssetsPath_ = std::move(path); }
    const std::string& temporaryCachePath() const { return temporaryCachePath_; }
    void setTemporaryCachePath(std::string path) { temporaryCachePath_ = std::move(path); }

    // ---- identity ----
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string value) { identifier_ = std::move(value); }
    const std::string& productName() const { return productName_; }
    void setProductName(std::string value) { productName_ = std::move(value); }
    const std::string& companyName() const { return companyName_; }
    void setCompanyName(std::string value) { companyName_ = std::move(value); }
    const std::string& version() const { return version_; }
    void setVersion(std::string value) { version_ = std::move(value); }
    const std::string& engineVersion() const { return engineVersion_; }

    RuntimePlatform platform() const noexcept { return platform_; }
    void setPlatform(RuntimePlatform platform) noexcept { platform_ = platform; }
    std::string_view platformName() const { return runtimePlatformName(platform_); }
    bool isMobilePlatform() const noexcept;
    bool isEditor() const noexcept { return false; }
    const std::string& systemLanguage() const { return systemLanguage_; }
    void setSystemLanguage(std::string value) { systemLanguage_ = std::move(value); }

    // ---- run state ----
    // True from the engine's creation until the run has ended after quit().
    bool isPlaying() const noexcept { return playing_; }
    bool isFocused() const noexcept { return focused_; }
    bool isPaused() const noexcept { return paused_; }
    // Ends the run after the current frame: onApplicationQuit on every active behaviour, then
    // the quitting event. Later calls only update the exit code.
    void quit(int exitCode = 0);
    bool quitRequested() const noexcept { return quitRequested_; }
    int exitCode() const noexcept { return exitCode_; }

    NetworkReachability internetReachability() const noexcept { return reachability_; }
    void setInternetReachability(NetworkReachability value) noexcept { reachability_ = value; }
    // Frames per second the real-time run aims at; <= 0 runs unpaced.
    int targetFrameRate() const noexcept { return targetFrameRate_; }
    void setTargetFrameRate(int rate) noexcept { targetFrameRate_ = rate; }
    bool runInBackground() const noexcept { return runInBackground_; }
    void setRunInBackground(bool value) noexcept { runInBackground_ = value; }

    // ---- driver side: the platform reports these ----
    // Raises onApplicationPause(paused) on active behaviours, then pauseChanged. No repeat
    // for an unchanged state.
    void setPaused(bool paused);
    // Raises onApplicationFocus(focused) on active behaviours, then focusChanged.
    void setFocused(bool focused);
    void raiseLowMemory();

    // ---- events ----
    Event<bool> focusChanged;
    Event<bool> pauseChanged;
    Event<> quitting;
    Event<> lowMemory;
    // (message, stack trace, type), raised on the main thread for every console message.
    Event<const std::string&, const std::string&, LogType> logMessageReceived;

private:
    friend class FrameLoop;
    friend class Engine;

    // Called by the frame loop at the end of the frame in which quit() was called.
    void performQuit();
    void raiseLogged(Event<bool>& event, bool value);

    Engine& engine_;
    std::string persistentDataPath_;
    std::string dataPath_;
    std::string streamingAssetsPath_;
    std::string temporaryCachePath_;
    std::string identifier_ = "com.qelt.client";
    std::string productName_ = "qelt-client";
    std::string companyName_ = "qelt";
    std::string version_ = "0.1.0";
    std::string engineVersion_ = "qelt-engine 0.1";
    std::string systemLanguage_ = "English";
    RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
    NetworkReachability reachability_ = NetworkReachability::ReachableViaLocalAreaNetwork;
    int targetFrameRate_ = -1;
    int exitCode_ = 0;
    bool runInBackground_ = false;
    bool playing_ = true;
    bool focused_ = true;
    bool paused_ = false;
    bool quitRequested_ = false;
    bool quitDone_ = false;
};

}  // namespace qelt
