#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/args.h>
#include <fmt/format.h>

namespace qelt {

class Value;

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

    using Args = fmt::dynamic_format_arg_store<fmt::format_context>;
    using Clock = std::chrono::system_clock::time_point (*)();

    // The message is taken unchanged, braces and all.
    static void Debug(std::string_view message);
    // The message is a composite format with numbered placeholders ({0}, {1} ...) filled from args;
    // a placeholder that does not match raises fmt::format_error.
    static void Debug(std::string_view message, const Args& args);
    template <class... A>
        requires(sizeof...(A) > 0)
    static void Debug(std::string_view message, const A&... args)
    {
        if (!BeginDebug())
            return;
        WriteDebugLine(fmt::format(fmt::runtime(message), args...));
    }

    // An object's text form as the message, taken unchanged.
    template <class T>
        requires(!std::is_convertible_v<const T&, std::string_view>)
    static void Debug(const T& obj)
    {
        if (!BeginDebug())
            return;
        WriteDebugLine(fmt::format("{}", obj));
    }

    static void Warn(std::string_view message);
    static void Record(std::string_view message);
    static void ErrorDebug(std::string_view message);
    static void Error(std::string_view message);
    static void Exception(const std::exception& exception);

    // Adds a script value to composite-format arguments: numbers stay numbers, so that format
    // specifications apply to them; none is the empty text, booleans "True" and "False".
    static void AddArg(Args& args, const Value& value);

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

} // namespace qelt
