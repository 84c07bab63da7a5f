/*
 * Writes log lines to the console and, for Debug only, to one text file per day. Debug first calls
 * BeginDebug, which opens or changes the day file, and only then builds its text and passes it to
 * WriteDebugLine. Warn and ErrorDebug follow the debug-log switch, while Record, Error and
 * Exception compare their level with LogLevel. The open stream, its day and its size are shared
 * between threads under one lock.
 */
#include "src/diagnostics/Log.h"
#include "engine/core/Text.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "src/diagnostics/DiagnosticsSettings.h"

namespace qelt {

namespace {

namespace fs = std::filesystem;

// Chooses the console method, or the standard stream when no engine runs.
enum class ConsoleChannel { Info, Warning, Error, Exception };

// Not recursive: code that already holds it must use openLogFileStreamLocked, because the public
// Log methods that touch the file take it themselves.
std::mutex& fileMutex() {
    static std::mutex mutex;
    return mutex;
}

// Everything below is guarded by fileMutex().
std::FILE* logFileStream = nullptr;
// The day of the latest attempt to open a file, set even if that attempt failed. A date here does
// not prove that a stream is open.
std::string openDay;
// Size of the day file in bytes, counting what earlier runs wrote on the same day.
std::int64_t logFilePosition = 0;

// Atomic because Debug reads it from several threads, outside fileMutex.
std::atomic<Log::Clock> clockOverride{nullptr};

std::chrono::system_clock::time_point now() {
    Log::Clock clock = clockOverride.load();
    return clock ? clock() : std::chrono::system_clock::now();
}

std::tm localTime(std::chrono::system_clock::time_point at) {
    std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    // localtime_r fills our own tm, whereas localtime shares one buffer between threads.
    localtime_r(&t, &tm);
    return tm;
}

std::string formatTime(const std::tm& tm, const char* format) {
    char buffer[64];
    std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}

// Padded with zeros, so 5 March 2024 is "20240305". The same text names the day file and decides
// which old files stay.
std::string dayName(std::chrono::year_month_day day) {
    return fmt::format("{:04}{:02}{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

// A tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 2 means March 2024.
std::chrono::year_month_day localDate(const std::tm& tm) {
    return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

// The engine console when an engine runs (so the log-message event sees the line), else the
// standard streams.
void toConsole(ConsoleChannel channel, std::string_view text) {
    if (Engine* engine = Engine::currentOrNull()) {
        Console& console = engine->console();
        switch (channel) {
            case ConsoleChannel::Info:
                console.log(text);
                break;
            case ConsoleChannel::Warning:
                console.warning(text);
                break;
            case ConsoleChannel::Error:
                console.error(text);
                break;
            case ConsoleChannel::Exception:
                console.exception(text);
                break;
        }
        return;
    }
    // Keeps lines from different threads whole on the standard streams.
    static std::mutex consoleMutex;
    std::lock_guard lock(consoleMutex);
    std::ostream& out = channel == ConsoleChannel::Info ? std::cout : std::cerr;
    out << text << '\n';
    out.flush();
}

// Line form B: local date and time, four tabs, "#", the message.
std::string stampedLine(std::string_view message) {
    return formatTime(localTime(now()), "%Y-%m-%d %H:%M:%S") + "\t\t\t\t#" + std::string(message);
}

// Falls back to the working directory when no engine runs or it names no data folder.
std::string persistentLogDir() {
    Engine* engine = Engine::currentOrNull();
    std::string data = engine ? engine->application().persistentDataPath() : std::string{};
    return ((data.empty() ? fs::current_path() : fs::path(data)) / "log").string();
}

// Keeps the newest `count` days; names outside the "20*.txt" pattern are not ours to delete.
void removeOldDayFiles(const fs::path& dir, std::chrono::year_month_day today, int count) {
    std::set<std::string> kept;
    // Counting in sys_days crosses month ends correctly: a count of 3 on 1 March 2024 keeps
    // 20240301, 20240229 and 20240228. Days are calendar days, so after a long pause every older
    // day file goes.
    std::chrono::sys_days day{today};
    for (int i = 0; i < count; ++i)
        kept.insert(dayName(std::chrono::year_month_day{day - std::chrono::days{i}}));

    // The error_code overloads make an unreadable folder end the scan instead of throwing.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::string name = path.filename().string();
        if (name.size() < 6 || name.compare(0, 2, "20") != 0 || path.extension() != ".txt") continue;
        if (kept.count(path.stem().string()) == 0) {
            // A file that cannot be removed is left for the next opening to try again.
            std::error_code removeError;
            fs::remove(path, removeError);
        }
    }
}

// The caller holds fileMutex. True means that file logging is on, not that the file did open, so
// writers test logFileStream as well.
bool openLogFileStreamLocked() {
    if (!DiagnosticsSettings::IsShowLog) return false;
    if (Log::LOG_DIR.empty()) Log::LOG_DIR = persistentLogDir();
    if (Log::LOG_FILE_COUNT <= 0) return false;

    std::chrono::year_month_day today = localDate(localTime(now()));
    std::string todayName = dayName(today);
    // The usual way out, taken by every Debug call after the first of the day. The stream is
    // tested too, so a failed opening is tried again on the next call.
    if (todayName == openDay && logFileStream != nullptr) return true;

    if (logFileStream != nullptr) {
        std::fclose(logFileStream);
        logFileStream = nullptr;
    }
    openDay = todayName;
    fs::path dir(Log::LOG_DIR);
    fs::create_directories(dir);

    fs::path file = dir / (todayName + ".txt");
    // Append mode continues the file of an earlier run on the same day. Its present size is then
    // the starting count, so the size limit covers the whole day rather than one run.
    logFileStream = std::fopen(file.c_str(), "ab");
    if (logFileStream != nullptr) {
        std::error_code ec;
        auto size = fs::file_size(file, ec);
        logFilePosition = ec ? 0 : static_cast<std::int64_t>(size);
    }
    // The count is at least 1 here, so today's file is among those kept.
    removeOldDayFiles(dir, today, Log::LOG_FILE_COUNT);
    return true;
}

}  // namespace

bool Log::OpenLogFileStream() {
    std::lock_guard lock(fileMutex());
    return openLogFileStreamLocked();
}

bool Log::BeginDebug() {
    std::lock_guard lock(fileMutex());
    openLogFileStreamLocked();
    // An open day file keeps Debug writing after the switch goes off, until CloseLogFile.
    return DiagnosticsSettings::IsShowLog || logFileStream != nullptr;
}

// Trailing white space is trimmed so that the line ends once, as in "14:05:09", a tab, "#" and the
// message.
void Log::WriteDebugLine(std::string message) {
    std::string line = formatTime(localTime(now()), "%H:%M:%S") + "\t#" + std::string(text::trimEnd(message));
    // Printed before the lock is taken, so a console listener that calls Debug in turn does not
    // block on fileMutex.
    toConsole(ConsoleChannel::Info, line);

    std::lock_guard lock(fileMutex());
    // The stream is tested again because another thread may have closed it since BeginDebug. The
    // limit is checked before writing, so the last line may run past it; after that, lines reach
    // only the console until the next day's file.
    if (logFileStream == nullptr || logFilePosition >= LOG_FILE_MAXSIZE) return;
    line += '\n';
    std::size_t written = std::fwrite(line.data(), 1, line.size(), logFileStream);
    // Flushed line by line, so that what was logged survives if the process crashes.
    std::fflush(logFileStream);
    logFilePosition += static_cast<std::int64_t>(written);
}

void Log::Debug(std::string_view message) {
    if (!BeginDebug()) return;
    WriteDebugLine(std::string(message));
}

void Log::Debug(std::string_view message, std::span<const Value> args) {
    if (!BeginDebug()) return;
    // Without arguments the formatter is skipped, and a message such as "{0}" comes out unchanged.
    WriteDebugLine(args.empty() ? std::string(message) : CompositeFormat::Format(message, args));
}

void Log::Warn(std::string_view message) {
    if (IsShowLog()) toConsole(ConsoleChannel::Warning, stampedLine(message));
}

// The test lets through levels at or above LogLevel. With LogLevel at 10, Record (9) is silent
// while Exception (10) and Error (11) still print.
void Log::Record(std::string_view message) {
    if (LogLevel <= RECORD) toConsole(ConsoleChannel::Info, stampedLine(message));
}

void Log::ErrorDebug(std::string_view message) {
    if (IsShowLog()) toConsole(ConsoleChannel::Error, message);
}

void Log::Error(std::string_view message) {
    if (LogLevel <= ERROR) toConsole(ConsoleChannel::Error, message);
}

// The engine console receives the exception object itself; the standard streams get only its
// what() text.
void Log::Exception(const std::exception& exception) {
    if (LogLevel > EXCEPTION) return;
    if (Engine* engine = Engine::currentOrNull())
        engine->console().exception(exception);
    else
        toConsole(ConsoleChannel::Exception, exception.what());
}

bool Log::IsShowLog() {
    return DiagnosticsSettings::IsShowLog;
}

// Fixed when this file is compiled, by whether NDEBUG is defined.
bool Log::IsDevelopmentBuild() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

std::string Log::logFileDate() {
    std::lock_guard lock(fileMutex());
    // openDay alone is not enough, as it is also set when opening failed.
    return logFileStream != nullptr ? openDay : std::string{};
}

// A plain function pointer, so a lambda with captures does not fit.
void Log::SetClock(Clock clock) {
    clockOverride.store(clock);
}

// LOG_DIR stays, so the next Debug of the same day reopens the same file and appends to it.
void Log::CloseLogFile() {
    std::lock_guard lock(fileMutex());
    if (logFileStream != nullptr) std::fclose(logFileStream);
    logFileStream = nullptr;
    openDay.clear();
    logFilePosition = 0;
}

namespace {

// A script value's text form as the platform writes it: numbers in their general form, booleans as
// "True" and "False", none as the empty text.
std::string textOf(const Value& value) {
    // The value's own toString serves when the formatter has no text for it.
    return CompositeFormat::FormatValue(value, {}).value_or(value.toString());
}

}  // namespace

QELT_REFLECT(Log) {
    cls.constant("TRACE", Log::TRACE);
    cls.constant("DEBUG", Log::DEBUG);
    cls.constant("INFO", Log::INFO);
    cls.constant("WARN", Log::WARN);
    cls.constant("RECORD", Log::RECORD);
    cls.constant("EXCEPTION", Log::EXCEPTION);
    cls.constant("ERROR", Log::ERROR);
    // A new LOG_DIR is used from the next opening on, since a file already open for today is kept.
    cls.staticField("LogLevel", &Log::LogLevel);
    cls.staticField("RecordLevel", &Log::RecordLevel);
    cls.staticField("LOG_FILE_COUNT", &Log::LOG_FILE_COUNT);
    cls.staticField("LOG_FILE_MAXSIZE", &Log::LOG_FILE_MAXSIZE);
    cls.staticField("LOG_DIR", &Log::LOG_DIR);
    cls.staticProperty("IsShowLog", &Log::IsShowLog);
    cls.staticProperty("IsDevelopmentBuild", &Log::IsDevelopmentBuild);
    // Scripts pass any number of format arguments; none leaves the message as it is, braces and all.
    cls.staticMethod("Debug", [](Value message, VarArgs args) { Log::Debug(textOf(message), args.values); });
    cls.staticMethod("Warn", [](Value message) { Log::Warn(textOf(message)); });
    cls.staticMethod("Record", [](Value message) { Log::Record(textOf(message)); });
    cls.staticMethod("ErrorDebug", [](Value message) { Log::ErrorDebug(textOf(message)); });
    cls.staticMethod("Error", [](Value message) { Log::Error(textOf(message)); });
    // Scripts supply only a text, so it is wrapped in an exception to take the same route as
    // native ones.
    cls.staticMethod("Exception", [](Value message) { Log::Exception(std::runtime_error(textOf(message))); });
    cls.staticMethod("OpenLogFileStream", &Log::OpenLogFileStream);
}

}  // namespace qelt
