/*
 * Checks the static Log class through its console lines and the day files it writes in a directory
 * of its own. The fixture swaps the system clock for fakeNow, so a test picks the date and time
 * with setNow, logs, then compares takeLines and readFile with exact text. Log's settings and open
 * stream are static and outlive a test, so SetUp and TearDown both close the file and put the
 * settings back. The cases cover line format, the switch and level gates, rotation at midnight,
 * the size and count limits, and writes from several threads.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/core/Engine.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/Log.h"
#include "tests/support/TestEngine.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

// Atomic because the workers of the concurrent test read the clock through fakeNow while the test
// thread moves the date.
std::atomic<std::int64_t> fakeNowSeconds{0};

std::chrono::system_clock::time_point fakeNow() {
    return std::chrono::system_clock::time_point{std::chrono::seconds{fakeNowSeconds.load()}};
}

// Seconds since the epoch of a local date and time.
std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    // std::tm counts years from 1900 and months from 0, so May 2024 is stored as year 124, month
    // 4.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies. The zero left by the
    // initialiser would claim standard time and could move the result by an hour on summer dates.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Binary mode keeps line ends as written, so comparisons are byte for byte. A missing file gives
// an empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogTest : public ::testing::Test, public testing::TestEngine {
protected:
    struct Line {
        LogType type;
        std::string message;
    };

    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's directories.
        dir_ = fs::path(::testing::TempDir()) /
               ("log_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The directory is removed and not made again, so a test can tell from its existence
        // whether Log created anything.
        fs::remove_all(dir_);
        // Closed before the new directory is set, so that no stream opened earlier carries over
        // into this test.
        Log::CloseLogFile();
        Log::LOG_DIR = dir_.string();
        Log::LogLevel = Log::TRACE;
        Log::LOG_FILE_COUNT = 7;
        Log::LOG_FILE_MAXSIZE = 10485760;
        DiagnosticsSettings::IsShowLog = true;
        setNow(2024, 5, 3, 12, 5, 9);
        Log::SetClock(&fakeNow);
    }

    void TearDown() override {
        // The stream is closed before its directory is deleted at the end.
        Log::CloseLogFile();
        Log::SetClock(nullptr);
        Log::LOG_DIR.clear();
        Log::LogLevel = Log::TRACE;
        Log::LOG_FILE_COUNT = 7;
        Log::LOG_FILE_MAXSIZE = 10485760;
        DiagnosticsSettings::IsShowLog = true;
        fs::remove_all(dir_);
    }

    static void setNow(int year, int month, int day, int hour, int minute, int second) {
        fakeNowSeconds = localSeconds(year, month, day, hour, minute, second);
    }

    // Hands over the console lines gathered since the last call and clears them, so
    // GatesOfEveryOperation can check each case on its own.
    std::vector<Line> takeLines() {
        std::vector<Line> lines;
        for (auto& [type, message] : logLines()) lines.push_back({type, std::move(message)});
        clearLogs();
        return lines;
    }

    fs::path dayFile(std::string_view day) const { return dir_ / (std::string(day) + ".txt"); }

    fs::path dir_;
};

TEST_F(LogTest, DebugLineFormatOnConsoleAndDayFile) {
    Log::Debug("  hello 世界 \r\n\t");
    std::vector<Line> lines = takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, LogType::Log);
    EXPECT_EQ(lines[0].message, "12:05:09\t#  hello 世界");  // trailing white space goes, leading stays
    // The file line is the console line plus a newline. It is read while Log still has the file
    // open, so the text must have reached the file by the time Debug returns.
    EXPECT_EQ(readFile(dayFile("20240503")), "12:05:09\t#  hello 世界\n");
    EXPECT_EQ(Log::logFileDate(), "20240503");
}

TEST_F(LogTest, CompositeFormatOnlyWithArguments) {
    // With no arguments the text is not treated as a format, so braces come through unchanged.
    Log::Debug("keep {name} and {0} as they are");
    Log::Debug("{0} download error: {1}", "a.ab", 404);
    // A message whose placeholders do not fit its arguments is written as it is.
    Log::Debug("bad {name}", 1);
    Log::Debug("missing {1}", 1);
    // Arguments can also come as an array of Value. Both {1:F2} and {1:0.00} turn 2.5 into 2.50.
    const Value args[] = {Value("x"), Value(2.5)};
    Log::Debug("dynamic {0} {1:F2} {1:0.00}", args);
    Log::Debug(42);

    std::vector<Line> lines = takeLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].message, "12:05:09\t#keep {name} and {0} as they are");
    EXPECT_EQ(lines[1].message, "12:05:09\t#a.ab download error: 404");
    EXPECT_EQ(lines[2].message, "12:05:09\t#bad {name}");
    EXPECT_EQ(lines[3].message, "12:05:09\t#missing {1}");
    EXPECT_EQ(lines[4].message, "12:05:09\t#dynamic x 2.50 2.50");
    EXPECT_EQ(lines[5].message, "12:05:09\t#42");
}

TEST_F(LogTest, GatesOfEveryOperation) {
    struct Case {
        bool showLog;
        int level;
        std::vector<LogType> expected;  // console output of Debug, Warn, Record, ErrorDebug, Error, Exception
    };
    // Read together, the rows show that Debug, Warn and ErrorDebug follow the switch, Record and
    // Exception follow the level, and Error reaches the console in each of the four combinations.
    const Case cases[] = {
        {true,
         Log::TRACE,
         {LogType::Log, LogType::Warning, LogType::Log, LogType::Error, LogType::Error, LogType::Exception}},
        {false, Log::TRACE, {LogType::Log, LogType::Error, LogType::Exception}},  // Record, Error, Exception
        {true, Log::ERROR, {LogType::Log, LogType::Warning, LogType::Error, LogType::Error}},
        {false, Log::ERROR, {LogType::Error}},
    };
    for (const Case& c : cases) {
        // An open day file keeps taking Debug lines after the switch goes off, so each case starts
        // with it closed.
        Log::CloseLogFile();
        DiagnosticsSettings::IsShowLog = c.showLog;
        Log::LogLevel = c.level;
        Log::Debug("d");
        Log::Warn("w");
        Log::Record("r");
        Log::ErrorDebug("ed");
        Log::Error("e");
        Log::Exception(std::runtime_error("x"));
        std::vector<LogType> types;
        for (const Line& line : takeLines()) types.push_back(line.type);
        EXPECT_EQ(types, c.expected) << "showLog " << c.showLog << " level " << c.level;
    }
    // With the switch off from the start no day file was ever made.
    DiagnosticsSettings::IsShowLog = false;
    // Without this close, Debug would go on writing to the stream left by the cases above and the
    // check would not exercise opening.
    Log::CloseLogFile();
    fs::remove_all(dir_);
    Log::Debug("nothing");
    EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(LogTest, StampedFormsOfWarnAndRecord) {
    Log::Warn("careful");
    Log::ErrorDebug("as is");
    std::vector<Line> lines = takeLines();
    ASSERT_EQ(lines.size(), 2u);
    // Warn puts the full date, the time and four tabs before the text, while ErrorDebug adds no
    // stamp.
    EXPECT_EQ(lines[0].message, "2024-05-03 12:05:09\t\t\t\t#careful");
    EXPECT_EQ(lines[1].message, "as is");
}

TEST_F(LogTest, OpenDayFileKeepsWritingAfterTheSwitchGoesOff) {
    Log::Debug("on");
    DiagnosticsSettings::IsShowLog = false;
    Log::Debug("still written");
    EXPECT_EQ(readFile(dayFile("20240503")), "12:05:09\t#on\n12:05:09\t#still written\n");
    // The switch is tested when a file is opened, not for each line. Opening is therefore refused
    // here although the stream opened by the first line still took the second.
    EXPECT_FALSE(Log::OpenLogFileStream());
}

TEST_F(LogTest, NewDayRotatesAndKeepsTheSevenDayWindow) {
    fs::create_directories(dir_);
    // On 4 May the seven-day window is 20240428 to 20240504. The seeded files are equally new on
    // disk, so their names decide: 19991231.txt stays despite its age, while 2024.txt and
    // 20240504x.txt go although neither is a full date.
    const std::vector<std::string> kept = {"20240428.txt", "20240503.txt", "notes.txt", "19991231.txt",
                                           "20x.log"};
    const std::vector<std::string> removed = {"20240427.txt", "20230101.txt", "2024.txt", "20240504x.txt"};
    // The temporary stream closes at the end of the statement, so the byte is on disk before Log
    // looks at the directory.
    for (const auto& name : kept) std::ofstream(dir_ / name) << "x";
    for (const auto& name : removed) std::ofstream(dir_ / name) << "x";

    setNow(2024, 5, 3, 23, 59, 59);
    Log::Debug("before midnight");
    EXPECT_TRUE(fs::exists(dir_ / "20240427.txt"));  // today and the six days before: 0427..0503
    // Nothing closes the file here, so the next Debug has to notice the changed date and rotate by
    // itself.
    setNow(2024, 5, 4, 0, 0, 1);
    Log::Debug("after midnight");

    // The leading x is the seeded byte, which shows that an existing day file is appended to, not
    // truncated.
    EXPECT_EQ(readFile(dayFile("20240503")), "x23:59:59\t#before midnight\n");
    EXPECT_EQ(readFile(dayFile("20240504")), "00:00:01\t#after midnight\n");
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
}

TEST_F(LogTest, FullDayFileStopsTakingLines) {
    fs::create_directories(dir_);
    { std::ofstream(dayFile("20240503")); }
    // One byte below the limit the file still accepts a line. That line has 30 bytes, so the file
    // ends 29 bytes over the limit and the next line is refused.
    fs::resize_file(dayFile("20240503"), static_cast<std::uintmax_t>(Log::LOG_FILE_MAXSIZE - 1));
    Log::Debug("last line that fits");
    Log::Debug("console only");
    EXPECT_EQ(fs::file_size(dayFile("20240503")), static_cast<std::uintmax_t>(Log::LOG_FILE_MAXSIZE - 1) +
                                                      std::string("12:05:09\t#last line that fits\n").size());
    EXPECT_EQ(takeLines().size(), 2u);
}

TEST_F(LogTest, NoFileWhenTheCountIsZero) {
    // A count of zero turns off the file alone; the console still gets the line.
    Log::LOG_FILE_COUNT = 0;
    EXPECT_FALSE(Log::OpenLogFileStream());
    Log::Debug("console");
    EXPECT_EQ(takeLines().size(), 1u);
    EXPECT_FALSE(fs::exists(dayFile("20240503")));
}

TEST_F(LogTest, ConcurrentDebugWritesWholeLines) {
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                Log::Debug("thread {0} line {1} payload-payload-payload", t, i);
        });
    }
    // A rotation in the middle of the writes must happen once and lose nothing.
    setNow(2024, 5, 4, 0, 0, 0);
    // Joining first makes sure no write is still running when the files are read.
    for (auto& worker : workers) worker.join();

    std::size_t total = 0;
    // Scheduling decides how the lines fall between the two days, so only their sum is fixed: 4
    // threads of 200 lines give 800.
    for (std::string day : {"20240503", "20240504"}) {
        std::istringstream lines(readFile(dayFile(day)));
        for (std::string line; std::getline(lines, line);) {
            ++total;
            EXPECT_NE(line.find("\t#thread "), std::string::npos) << line;
            EXPECT_EQ(line.substr(line.size() - 23), "payload-payload-payload") << line;
        }
    }
    EXPECT_EQ(total, static_cast<std::size_t>(threads * perThread));
}

}  // namespace
}  // namespace qelt
