#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qelt {

class Engine;

// Kinds of console messages, with the numeric values scripts and log consumers rely on.
enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

std::string_view logTypeName(LogType type);

// The engine's console log. Every message goes to the sink (stdout for Log, stderr for the
// others by default) and raises Application::logMessageReceived on the main thread; messages
// written on other threads are handed to the main thread for the event.
class Console {
public:
    using Sink = std::function<void(LogType type, std::string_view message, std::string_view stackTrace)>;

    explicit Console(Engine& engine);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    static Console& current();

    void log(std::string_view message);
    void warning(std::string_view message);
    void error(std::string_view message);
    // The exception channel: the message is "<type>: <what()>" as the usual engine prints it.
    void exception(const std::exception& e);
    void exception(std::exception_ptr e);
    void exception(std::string_view message);
    // Logs an Assert message when condition is false; returns condition.
    bool assertion(bool condition, std::string_view message = "Assertion failed");
    void write(LogType type, std::string_view message, std::string_view stackTrace = {});

    // Replaces where messages are written; an empty sink discards them.
    void setSink(Sink sink);
    static Sink standardSink();

    // When false nothing is written nor raised (the usual logger's logEnabled).
    bool logEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    void setLogEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }

private:
    void raiseOnMainThread(LogType type, std::string message, std::string stackTrace);

    Engine& engine_;
    std::mutex sinkMutex_;
    Sink sink_;
    std::atomic<bool> enabled_{true};
    int raising_ = 0;
};

}  // namespace qelt
