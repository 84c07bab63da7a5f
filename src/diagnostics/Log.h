#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include <span>

#include <fmt/format.h>

#include "engine/core/CompositeFormat.h"

namespace qelt {

// The one logging facility of the framework and of the scripts: console lines for every level,
// plus a daily file in the data folder for Debug lines while the debug-log switch is on.
// Debug may be called from several threads at once; the other settings belong to the main thread.
class Log {
public:
    static constexpr int TRACE = 5;
    static constexpr int DEBUG = 6;
    static constexpr int INFO = 7;
    static constexpr int WARN = 8;
    static constexpr int RECORD = 9;
    static constexpr int EXCEPTION = 10;
    static constexpr int ERROR = 11;

    static inline int LogLevel = TRACE;
    static inline int RecordLevel = RECORD;
    static inline int LOG_FILE_COUNT = 7;
    static inline std::int64_t LOG_FILE_MAXSIZE = 10485760;
    // Filled on first use with the persistent data folder joined with "log".
    static inline std::string LOG_DIR;

    using Clock = std::chrono::system_clock::time_point (*)();

    // The message is taken unchanged, braces and all.
    static void Debug(std::string_view message);
    // The message is a composite format (CompositeFormat) filled from args; a message whose placeholders
    // do not fit is written as it is, since a log line must never fail its caller.
    static void Debug(std::string_view message, std::span<const Value> args);
    template <class... A>
    requires(sizeof...(A) > 0 &&
             !(sizeof...(A) == 1 && (std::is_convertible_v<const A&, std::span<const Value>> &&
                                     ...))) static void Debug(std::string_view message, const A&... args) {
        if (!BeginDebug()) return;
        WriteDebugLine(CompositeFormat::Format(message, args...));
    }

    // An object's text form as the message, taken unchanged.
    template <class T>
    requires(!std::is_convertible_v<const T&, std::string_view>) static void Debug(const T& obj) {
        if (!BeginDebug()) return;
        WriteDebugLine(fmt::format("{}", obj));
    }

    static void Warn(std::string_view message);
    static void Record(std::string_view message);
    static void ErrorDebug(std::string_view message);
    static void Error(std::string_view message);
    static void Exception(const std::exception& exception);

    // Opens the day file, or rotates it after midnight; false while file logging is off.
    static bool OpenLogFileStream();

    static bool IsShowLog();
    static bool IsDevelopmentBuild();

    // Date of the open day file as yyyyMMdd, empty while none is open.
    static std::string logFileDate();
    // Replaces the wall clock (local time is taken from it); nullptr restores the system clock.
    static void SetClock(Clock clock);
    // Closes the day file and forgets its date, as at process start.
    static void CloseLogFile();

private:
    // Steps 1 and 2 of Debug: opens the file when due and tells whether anything is written.
    static bool BeginDebug();
    static void WriteDebugLine(std::string message);
};

}  // namespace qelt
