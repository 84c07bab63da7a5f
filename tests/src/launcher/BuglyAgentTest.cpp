/*
 * Drives the crash reporter and checks it through the files it leaves in a directory of its own
 * per test. Handled exceptions become one JSON object per line, the user id goes to a file that
 * outlives a shutdown, and a fatal signal leaves a plain-text record. BuglyAgent keeps its state
 * in statics, so the fixture shuts it down before and after each test. Fatal signals are raised in
 * a forked child, and the parent reads the record once that child has ended.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "src/platform/crash/BuglyAgent.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class BuglyAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel or repeated runs from sharing a directory.
        dir_ = fs::path(::testing::TempDir()) /
               ("bugly_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        BuglyAgent::Shutdown();
        // ReportDir is set after Shutdown, the order the restart test also uses, so nothing
        // Shutdown does to the static settings can undo it.
        BuglyAgent::ReportDir = dir_.string();
    }
    void TearDown() override {
        BuglyAgent::Shutdown();
        fs::remove_all(dir_);
    }

    fs::path dir_;
};

TEST_F(BuglyAgentTest, HandledReportsCarryTheIds) {
    EXPECT_EQ(BuglyAgent::AppId, "c3e5d0f1a2");
    BuglyAgent::InitWithAppId(BuglyAgent::AppId);
    // This report precedes SetUserId, so its record must hold an empty userId; only the second one
    // carries "device-42".
    BuglyAgent::ReportException("EnterGameLog", "EnterGameLog", "InitWorker===0.5\n");
    BuglyAgent::SetUserId("device-42");
    BuglyAgent::ReportException("Other", "boom", "line1\nline2");

    std::istringstream lines(readFile(dir_ / BuglyAgent::ReportFileName));
    std::vector<nlohmann::json> records;
    // Records are split at raw newlines, so the newline in "line1\nline2" has to be escaped in the
    // file; written raw, it would cut the record in two and parse would throw.
    for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["name"], "EnterGameLog");
    EXPECT_EQ(records[0]["message"], "EnterGameLog");
    EXPECT_EQ(records[0]["stack"], "InitWorker===0.5\n");
    EXPECT_EQ(records[0]["appId"], "c3e5d0f1a2");
    EXPECT_EQ(records[0]["userId"], "");
    EXPECT_EQ(records[1]["userId"], "device-42");
    EXPECT_EQ(records[1]["stack"], "line1\nline2");
    EXPECT_EQ(readFile(dir_ / BuglyAgent::UserFileName), "device-42");
}

TEST_F(BuglyAgentTest, UserIdSurvivesARestart) {
    // No InitWithAppId comes first: the id must be kept even when it is set before initialisation.
    BuglyAgent::SetUserId("kept-id");
    BuglyAgent::Shutdown();
    BuglyAgent::ReportDir = dir_.string();
    BuglyAgent::InitWithAppId("app");
    EXPECT_EQ(BuglyAgent::UserId(), "kept-id");
    EXPECT_EQ(BuglyAgent::CurrentAppId(), "app");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHandlesSignals = true;
#else
constexpr bool kSanitizerHandlesSignals = false;
#endif

TEST_F(BuglyAgentTest, FatalSignalsWriteACrashRecordAndStillEndTheProcess) {
    const std::pair<int, std::string> cases[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},
        {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},
    };
    for (const auto& [sig, name] : cases) {
        // Without this, a signal that wrote nothing could be checked against the previous signal's
        // record.
        fs::remove(dir_ / BuglyAgent::CrashFileName);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            BuglyAgent::InitWithAppId("c3e5d0f1a2");
            // The line break must come out as a space, otherwise the id could add a line of its
            // own that reads like another field.
            BuglyAgent::SetUserId("user\nforged: line");
            if (sig == SIGSEGV) {
                // A real fault at an unmapped page (not null, which the undefined-behaviour checker
                // intercepts).
                volatile std::uintptr_t nowhere = 16;
                *reinterpret_cast<volatile int*>(nowhere) = 1;
            } else if (sig == SIGABRT) {
                std::abort();
            } else {
                std::raise(sig);
            }
            // Reached only if the signal did not end the child. Status 0 is the one outcome the
            // parent rejects, and _Exit skips the exit handlers inherited from the test runner.
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        // Without a sanitizer's own handler in the chain, the process dies of the same signal; with
        // AddressSanitizer the re-raised signal reaches its handler, which aborts.
        if (WIFSIGNALED(status) && !kSanitizerHandlesSignals) {
            EXPECT_EQ(WTERMSIG(status), sig) << name;
        }

        std::string record = readFile(dir_ / BuglyAgent::CrashFileName);
        EXPECT_NE(record.find("signal: " + name + " (" + std::to_string(sig) + ")"), std::string::npos)
            << record;
        EXPECT_NE(record.find("appId: c3e5d0f1a2\n"), std::string::npos) << record;
        EXPECT_NE(record.find("userId: user forged: line\n"), std::string::npos) << record;
        std::size_t trace = record.find("backtrace:\n");
        ASSERT_NE(trace, std::string::npos) << record;
        EXPECT_NE(record.find("[0x", trace), std::string::npos) << record;  // at least one frame address
        EXPECT_NE(record.find("=== end ===", trace), std::string::npos) << record;
    }
}

}  // namespace
}  // namespace qelt
