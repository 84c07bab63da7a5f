#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Input.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Screen.h"
#include "engine/core/SystemInfo.h"
#include "engine/core/Time.h"

namespace qelt {

class Object;

// The one engine of a run: it owns the scenes, time, frame loop, application, console, input,
// screen and device description, and the main-thread queue. The engine constructed last is
// the current one (Engine::current(), Time::current(), ...) until it is destroyed; tests make
// a fresh engine with a ManualClock per test.
class Engine {
public:
    // A null clock means a SteadyClock. The constructing thread is the main thread.
    explicit Engine(std::unique_ptr<Clock> clock = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Throws std::logic_error when no engine exists.
    static Engine& current();
    static Engine* currentOrNull() noexcept;

    Clock& clock() noexcept { return *clock_; }
    Console& console() noexcept { return console_; }
    Application& application() noexcept { return application_; }
    Time& time() noexcept { return time_; }
    Screen& screen() noexcept { return screen_; }
    SystemInfo& systemInfo() noexcept { return systemInfo_; }
    Input& input() noexcept { return input_; }
    InputDriver& inputDriver() noexcept { return input_.driver(); }
    MainThreadQueue& mainThreadQueue() noexcept { return mainThreadQueue_; }
    SceneManager& sceneManager() noexcept { return *sceneManager_; }
    FrameLoop& frameLoop() noexcept { return *frameLoop_; }

    bool isMainThread() const noexcept { return std::this_thread::get_id() == mainThread_; }

    // Native-callback delivery: finds the active scene object by name and calls methodName
    // with one text argument on each of its behaviours that has such a method (through the
    // reflection registry). Main thread only; false (with an error logged) when there is no
    // such object or no receiver.
    bool sendMessage(std::string_view objectName, std::string_view methodName, std::string_view text);
    // The same from any thread: delivered by the main-thread queue at the next frame.
    void postMessage(std::string objectName, std::string methodName, std::string text);

    // Logs an exception on the console's exception channel.
    void logException(std::exception_ptr error) noexcept;
    // Runs fn; an exception escaping it is logged instead of propagating.
    template <class F>
    void guarded(F&& fn) noexcept {
        try {
            std::forward<F>(fn)();
        } catch (...) {
            logException(std::current_exception());
        }
    }

    // Keeps a destroyed object's memory until the end of the frame.
    void retire(std::unique_ptr<Object> object);
    void freeRetired() noexcept;

private:
    std::unique_ptr<Clock> clock_;
    std::thread::id mainThread_;
    Engine* previous_;
    Console console_;
    Application application_;
    Time time_;
    Screen screen_;
    SystemInfo systemInfo_;
    Input input_;
    MainThreadQueue mainThreadQueue_;
    std::unique_ptr<SceneManager> sceneManager_;
    std::unique_ptr<FrameLoop> frameLoop_;
    std::vector<std::unique_ptr<Object>> retired_;
    std::vector<std::unique_ptr<Object>> freeing_;
};

}  // namespace qelt
