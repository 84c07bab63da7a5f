/*
 * Writes console messages to a replaceable sink and then announces them through the application's
 * logMessageReceived event. The logging calls funnel into write, which calls the sink on the
 * calling thread under sinkMutex_ and then passes copies of the text to raiseOnMainThread. That
 * step runs at once on the main thread and is queued from other threads, so the event can arrive
 * after the sink output. The reflection blocks at the end expose the same calls to scripts through
 * the current engine's console.
 */
#include "engine/core/Console.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/core/Engine.h"

namespace qelt {

namespace {

// "qelt::lua::LuaError" -> "LuaError": the exception channel names the type as scripts know it.
std::string shortTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so the owner releases it with std::free. If
    // demangling fails, the raw type name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (auto pos = name.rfind("::"); pos != std::string::npos) name.erase(0, pos + 2);
    return name;
}

}  // namespace

std::string_view logTypeName(LogType type) {
    switch (type) {
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Warning:
            return "Warning";
        case LogType::Log:
            return "Log";
        case LogType::Exception:
            return "Exception";
    }
    // Reached only by a value outside the enum, such as an integer cast to LogType; it is then
    // named like an ordinary log.
    return "Log";
}

Console::Console(Engine& engine) : engine_(engine), sink_(standardSink()) {}

Console& Console::current() {
    return Engine::current().console();
}

Console::Sink Console::standardSink() {
    return [](LogType type, std::string_view message, std::string_view stackTrace) {
        std::FILE* out = type == LogType::Log ? stdout : stderr;
        // A string_view need not end in a zero byte, so the text is written by its length.
        std::fwrite(message.data(), 1, message.size(), out);
        std::fputc('\n', out);
        if (!stackTrace.empty()) {
            std::fwrite(stackTrace.data(), 1, stackTrace.size(), out);
            // A trace that already ends in a newline gets no second one.
            if (stackTrace.back() != '\n') std::fputc('\n', out);
        }
        std::fflush(out);
    };
}

void Console::setSink(Sink sink) {
    // The same lock is held while a sink runs, so once this returns no call to the old sink is
    // still in progress. A sink must not log or replace itself, because the mutex is not
    // recursive.
    std::lock_guard lock(sinkMutex_);
    sink_ = std::move(sink);
}

void Console::log(std::string_view message) {
    write(LogType::Log, message);
}
void Console::warning(std::string_view message) {
    write(LogType::Warning, message);
}
void Console::error(std::string_view message) {
    write(LogType::Error, message);
}
void Console::exception(std::string_view message) {
    write(LogType::Exception, message);
}

void Console::exception(const std::exception& e) {
    // typeid on the reference gives the dynamic type, so a LuaError caught as std::exception is
    // still printed as "LuaError: ...".
    write(LogType::Exception, shortTypeName(typeid(e)) + ": " + e.what());
}

void Console::exception(std::exception_ptr e) {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        exception(ex);
    } catch (...) {
        write(LogType::Exception, "Exception: unknown exception");
    }
}

bool Console::assertion(bool condition, std::string_view message) {
    if (!condition) write(LogType::Assert, message);
    return condition;
}

void Console::write(LogType type, std::string_view message, std::string_view stackTrace) {
    if (!logEnabled()) return;
    {
        // The lock ends with this block, before the event is raised: a handler may log, and that
        // would take the mutex again.
        std::lock_guard lock(sinkMutex_);
        if (sink_) sink_(type, message, stackTrace);
    }
    raiseOnMainThread(type, std::string(message), std::string(stackTrace));
}

void Console::raiseOnMainThread(LogType type, std::string message, std::string stackTrace) {
    if (!engine_.isMainThread()) {
        // The closure owns its strings because the caller's text may be gone when the queue runs
        // it. It calls this function again, this time on the main thread.
        engine_.mainThreadQueue().post(
            [this, type, message = std::move(message), stackTrace = std::move(stackTrace)] {
                raiseOnMainThread(type, message, stackTrace);
            });
        return;
    }
    // A handler that logs must not raise the event again (it would never end).
    if (raising_ > 0) return;
    // A plain int is enough, since only the main thread gets here. A message logged by a handler
    // has already reached the sink, and just its event is dropped.
    ++raising_;
    engine_.application().logMessageReceived.invokeCatching(
        [this](std::exception_ptr error) {
            std::string text = "Exception: unknown exception";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                text = shortTypeName(typeid(e)) + ": " + e.what();
            } catch (...) {
            }
            // A handler's exception goes straight to the sink instead of through write, so it
            // raises no further event.
            std::lock_guard lock(sinkMutex_);
            if (sink_) sink_(LogType::Exception, text, {});
        },
        message, stackTrace, type);
    --raising_;
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT_ENUM(LogType, "LogType") {
    e.values({{"Error", LogType::Error},
              {"Assert", LogType::Assert},
              {"Warning", LogType::Warning},
              {"Log", LogType::Log},
              {"Exception", LogType::Exception}});
}

// Scripts reach the console under the usual engine's name for it.
QELT_REFLECT(Console) {
    cls.name("Debug");
    cls.staticMethod("Log", [](std::string_view m) { Console::current().log(m); });
    cls.staticMethod("LogWarning", [](std::string_view m) { Console::current().warning(m); });
    cls.staticMethod("LogError", [](std::string_view m) { Console::current().error(m); });
    cls.staticMethod("LogException", [](std::string_view m) { Console::current().exception(m); });
    // Logs an Assert message unconditionally, unlike the Assert methods below, which log only when
    // the condition is false.
    cls.staticMethod("LogAssertion",
                     [](std::string_view m) { Console::current().write(LogType::Assert, m); });
    // This overload falls back on the default text "Assertion failed".
    cls.staticMethod("Assert", [](bool condition) { Console::current().assertion(condition); });
    cls.staticMethod("Assert",
                     [](bool condition, std::string_view m) { Console::current().assertion(condition, m); });
}

}  // namespace qelt
