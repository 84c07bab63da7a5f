/*
 * Checks the launcher's file, path, log and exit helpers against real directories under the
 * temporary folder. Plain file tests need only a directory, while the engine tests add a
 * controllable clock, captured logs and a frame loop that is stepped by hand. Most of the settings
 * involved are statics, such as the out paths, the replacement map, the step log and the
 * remove-out flag. Each test therefore depends on the fixtures and on its own closing lines to put
 * them back, or later tests would see its values.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include <filesystem>
#include <fstream>

#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/launcher/FileRoutines.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherExit.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherPaths.h"
#include "src/launcher/LauncherSettings.h"
#include "src/launcher/MaskKey.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

class FirstUtilFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) /
                ("firstutil_" + std::to_string(::getpid()) + "_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // An empty argument gives the directory itself with a trailing separator, because path's /
    // operator appends one.
    std::string at(std::string_view relative) const { return (root_ / relative).string(); }

    fs::path root_;
};

TEST(FirstUtilTest, ReadAllLinesDropsEmptyPieces) {
    using Lines = std::vector<std::string>;
    // Both \r and \n end a piece and empty pieces are dropped, so "\r\n" leaves no blank line
    // between "a" and "b", and the doubled "\r\n\r\n" before "c" leaves none either.
    EXPECT_EQ(FileRoutines::ReadAllLines("a\r\nb\r\n\r\nc"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(FileRoutines::ReadAllLines("\n\rx\r"), (Lines{"x"}));
    // A lone space is content, not an empty piece: lines are not trimmed.
    EXPECT_EQ(FileRoutines::ReadAllLines(" \n"), (Lines{" "}));
    EXPECT_TRUE(FileRoutines::ReadAllLines("").empty());
}

TEST_F(FirstUtilFilesTest, CreateDirectoryMakesEveryMissingParent) {
    FileRoutines::CreateDirectory(at("a/b/c/"));
    EXPECT_TRUE(fs::is_directory(root_ / "a/b/c"));
    FileRoutines::CreateDirectory(at("a/b/c"));  // already there: nothing
    // Only the parent folders are made; the last path component is taken as a file name and is not
    // created.
    FileRoutines::CreateFileDirectory(at("x/y/file.txt"));
    EXPECT_TRUE(fs::is_directory(root_ / "x/y"));
    EXPECT_FALSE(fs::exists(root_ / "x/y/file.txt"));
}

TEST_F(FirstUtilFilesTest, FailuresAreLoggedNotThrown) {
    // "plain" becomes a regular file, so no folder can be created beneath it and the next call has
    // to fail.
    FileRoutines::WriteOutText(at("plain"), "file");
    EXPECT_NO_THROW(FileRoutines::CreateDirectory(at("plain/sub")));
    EXPECT_FALSE(fs::exists(root_ / "plain/sub"));
    // Writing does not create missing folders. A caller that needs the file must call
    // CreateFileDirectory first, since a failed write raises nothing.
    EXPECT_NO_THROW(FileRoutines::WriteOutText(at("missing/dir/t.txt"), "x"));
    EXPECT_NO_THROW(FileRoutines::WriteAllBytes(at("missing/dir/t.bin"), Bytes{1}));
    // A failed read gives nullopt rather than an empty string, so callers can detect it.
    EXPECT_EQ(FileRoutines::ReadAllText(at("nothing.txt")), std::nullopt);
    EXPECT_EQ(FileRoutines::ReadAllText(at("")), std::nullopt);  // a folder cannot be read as a text
}

TEST_F(FirstUtilFilesTest, TextAndBytesRoundTrip) {
    FileRoutines::WriteOutText(at("t.txt"), "第一行\r\nsecond");
    EXPECT_EQ(FileRoutines::ReadAllText(at("t.txt")), "第一行\r\nsecond");
    FileRoutines::WriteAllBytes(at("b.bin"), Bytes{0, 1, 255});
    // The explicit length is needed because the first byte is zero, which would end a C string at
    // once.
    EXPECT_EQ(FileRoutines::ReadAllText(at("b.bin")), std::string("\0\1\xff", 3));

    // The line buffer is static and shared, so it is emptied before use and again at the end to
    // keep leftovers out of the expected text.
    FileRoutines::sb.clear();
    FileRoutines::AppendLine("one");
    FileRoutines::AppendLine("two");
    // WriteMsg puts testmsg.txt in OutDir, so the static is pointed at the test directory for that
    // one call and then restored.
    std::string outDir = LauncherSettings::OutDir;
    LauncherSettings::OutDir = at("") + "/";
    FileRoutines::WriteMsg();
    LauncherSettings::OutDir = outDir;
    EXPECT_EQ(FileRoutines::ReadAllText(at("testmsg.txt")), "one\ntwo\n");
    FileRoutines::sb.clear();
}

TEST(FirstUtilTest, BuiltInRootsUseTheReplacementMap) {
    LauncherPaths::_streamingAssetPathNoTarget = "jar:file:///data/app/base.apk!/assets/";
    // The two derived roots are cached. Clearing them makes the getters build from the root set
    // above instead of returning a value left by an earlier test.
    LauncherPaths::_streamingAssetPath.reset();
    LauncherPaths::_assetPathAbLoad.reset();
    FirstResource::FirstResReplaceDic = {{"gameDefine.txt", "a1b2.dat"}};

    EXPECT_EQ(LauncherPaths::GetStreamingAssetsPath(), "jar:file:///data/app/base.apk!/assets/Android/");
    EXPECT_EQ(LauncherPaths::GetStreamingAssetsPathABLoad(), LauncherPaths::GetStreamingAssetsPath());
    // Only the file name is looked up in the map and swapped: "gameDefine.txt" becomes "a1b2.dat"
    // behind the same root. A name without an entry, such as "other.ab" below, passes through
    // unchanged.
    EXPECT_EQ(LauncherPaths::GetStreamingAssetsPathNoTargetReplace("gameDefine.txt"),
              "jar:file:///data/app/base.apk!/assets/a1b2.dat");
    EXPECT_EQ(LauncherPaths::GetStreamingAssetsPathReplace("other.ab"),
              "jar:file:///data/app/base.apk!/assets/Android/other.ab");
    EXPECT_EQ(LauncherPaths::GetStreamingAssetsPathABLoadReplace("gameDefine.txt"),
              "jar:file:///data/app/base.apk!/assets/Android/a1b2.dat");
    EXPECT_EQ(LauncherPaths::GetTargetPath(), "Android");
    EXPECT_EQ(LauncherPaths::OutFilePrefix(), "file://");

    FirstResource::FirstResReplaceDic.clear();
    LauncherPaths::_streamingAssetPathNoTarget.reset();
    LauncherPaths::_streamingAssetPath.reset();
    LauncherPaths::_assetPathAbLoad.reset();
}

}  // namespace
}  // namespace qelt

#include "engine/android/AndroidNativeSide.h"
#include "engine/core/Engine.h"
#include "engine/io/WebRequest.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/platform/crash/BuglyAgent.h"
#include "src/platform/sdk/VeySDK.h"
#include "src/platform/sdk/VeySDKApi.h"
#include "tests/support/TestEngine.h"

#include <algorithm>

namespace qelt {
namespace {

class FirstUtilEngineTest : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) /
                ("firstutil_engine_" + std::to_string(::getpid()) + "_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The data path has to be set before ResetOutPaths, which derives OutDir and OutTmpPath
        // from it; in the other order they would not point into this test's directory.
        engine->application().setPersistentDataPath(root_.string());
        LauncherPaths::ResetOutPaths();
        LauncherLog::StepLogList.clear();
        FirstRecordMsg::ResetState();
        BuglyAgent::Shutdown();
        BuglyAgent::ReportDir = (root_ / "bugly").string();
    }
    void TearDown() override {
        LauncherLog::StepLogList.clear();
        FirstRecordMsg::ResetState();
        BuglyAgent::Shutdown();
        // These paths lead into the directory about to be deleted, so they are cleared rather than
        // left for the next test.
        LauncherSettings::OutDir.clear();
        LauncherSettings::OutTmpPath.clear();
        fs::remove_all(root_);
    }

    fs::path root_;
};

TEST_F(FirstUtilEngineTest, OutFoldersFollowTheDataFolder) {
    EXPECT_EQ(LauncherSettings::OutDir, root_.string() + "/out/");
    EXPECT_EQ(LauncherSettings::OutTmpPath, root_.string() + "/out_tmp/");
}

TEST_F(FirstUtilEngineTest, StepLogEntriesCarryTheRealTime) {
    clock->advance(2.5);
    LauncherLog::AddStepLog("InitWorker");
    clock->advance(0.25);
    LauncherLog::AddStepLog("InitCheck:1");
    // Each entry is the name, "===" and the clock reading in seconds: 2.5, then 2.5 + 0.25 = 2.75.
    EXPECT_EQ(LauncherLog::StepLogList, (std::vector<std::string>{"InitWorker===2.5", "InitCheck:1===2.75"}));

    clock->advance(1.25);
    LauncherLog::SendStepLogList();
    EXPECT_TRUE(LauncherLog::StepLogList.empty());
    // Sending adds a closing "Send" entry of its own, at 2.75 + 1.25 = 4 and written without
    // decimals, then joins the entries with a newline after each.
    const std::string text = "InitWorker===2.5\nInitCheck:1===2.75\nSend===4\n";
    auto queued = FirstRecordMsg::msgCacheList();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].msgType, 1006);
    EXPECT_EQ(queued[0].msg, text);

    // The same text goes two ways: into the message queue checked above and into the crash
    // reporter's file as a handled exception.
    std::ifstream reports(root_ / "bugly" / std::string(BuglyAgent::ReportFileName));
    std::string line;
    ASSERT_TRUE(std::getline(reports, line));
    EXPECT_NE(line.find(R"("name":"EnterGameLog")"), std::string::npos) << line;
    // In this raw string \n is a backslash and an n, matching the JSON escapes in the file rather
    // than real line breaks.
    EXPECT_NE(line.find(R"("stack":"InitWorker===2.5\nInitCheck:1===2.75\nSend===4\n")"), std::string::npos)
        << line;
}

TEST_F(FirstUtilEngineTest, ReleaseAndExitRemovesTheOutFolderAndQuits) {
    FileRoutines::WriteOutText(LauncherSettings::OutDir + "x.txt",
                               "x");  // no folder yet: logged, nothing written
    FileRoutines::CreateDirectory(LauncherSettings::OutDir + "Android/lib");
    FileRoutines::WriteOutText(LauncherSettings::OutDir + "Android/lib/a.ab", "bundle");

    // With false the out folder stays, yet quitting is still requested. No SDK answer is awaited
    // here, so the effect can be checked straight after the call.
    LauncherExit::ReleaseAndExit(false);
    EXPECT_FALSE(LauncherSettings::IsRemoveOut);
    EXPECT_TRUE(fs::exists(root_ / "out/Android/lib/a.ab"));
    EXPECT_TRUE(engine->application().quitRequested());

    LauncherExit::ReleaseAndExit(true);
    EXPECT_TRUE(LauncherSettings::IsRemoveOut);
    EXPECT_FALSE(fs::exists(root_ / "out"));
    // The fixture does not reset this flag, so a test that sets it has to clear it.
    LauncherSettings::IsRemoveOut = false;
}

TEST_F(FirstUtilEngineTest, ReleaseAndExitWaitsForTheSdksReleaseAnswer) {
    // With a native side installed, the exit path sends the SDK a "release" request and finishes
    // only on its answer.
    AndroidNativeSide& native = AndroidNativeSide::install();
    VeySDKApi::Reset();
    VeySDK::ResetState();
    FileRoutines::CreateDirectory(LauncherSettings::OutDir + "Android");

    LauncherExit::ReleaseAndExit(true);
    std::vector<std::string> apis;
    for (const auto& [api, json] : native.sdk().requests()) apis.push_back(api);
    EXPECT_NE(std::find(apis.begin(), apis.end(), "release"), apis.end());
    // The answer comes back as a message to the callback holder, so nothing ends before it arrives.
    EXPECT_FALSE(engine->application().quitRequested());
    EXPECT_TRUE(fs::exists(root_ / "out"));
    // One frame delivers the queued answer, and both the quit request and the folder removal
    // follow from it.
    engine->frameLoop().step();
    EXPECT_TRUE(engine->application().quitRequested());
    EXPECT_FALSE(fs::exists(root_ / "out"));

    LauncherSettings::IsRemoveOut = false;
    VeySDK::ResetState();
    VeySDKApi::Reset();
    AndroidNativeSide::uninstall();
}

TEST_F(FirstUtilEngineTest, DownloadRequestStreamsIntoThePlatformFolder) {
    LauncherSettings::TargetPath = LauncherSettings::OutDir + "Android/";
    auto request = FileRoutines::GetDownloadHandlerFile("http://127.0.0.1:9/lua_first.ab", "lib/a.ab");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->url(), "http://127.0.0.1:9/lua_first.ab");
    EXPECT_EQ(request->downloadFile(), fs::path(LauncherSettings::OutDir + "Android/lib/a.ab"));
    // The request is only prepared: the address and target file are set, but sending is left to
    // the caller, so this test needs no server.
    EXPECT_FALSE(request->isSent());
    LauncherSettings::TargetPath.clear();
}

TEST_F(FirstUtilEngineTest, LinksOutOfTheDataFolderAreNeitherStreamedIntoNorEmptied) {
    // The suffix is added to the string, which makes this a sibling of root_ and not a child. The
    // fixture's cleanup does not reach it, hence the remove_all at the end.
    const fs::path outside = root_.string() + "_outside";
    fs::create_directories(outside / "lib");
    std::ofstream(outside / "lib/keep.ab") << "keep";
    fs::create_directory_symlink(outside, root_ / "out");
    LauncherSettings::TargetPath = LauncherSettings::OutDir + "Android/";

    // A download into the platform folder is refused when the folder leads out (or the name climbs out).
    for (const char* name : {"lib/a.ab", "../../escape.ab"}) {
        auto request = FileRoutines::GetDownloadHandlerFile("http://127.0.0.1:9/a.ab", name);
        ASSERT_NE(request, nullptr);
        // Refusal shows as a request without a download file, not as a null pointer, so callers
        // must check downloadFile. "lib/a.ab" is refused because out is a link leading elsewhere,
        // "../../escape.ab" because it climbs above the platform folder.
        EXPECT_FALSE(request->downloadFile().has_value()) << name;
    }
    // Removing an out folder that is a link removes the link, not what it points at.
    LauncherExit::ReleaseAndExit(true);
    // symlink_status looks at the link itself. A plain exists(path) follows it, so it could not
    // tell a removed link from a dangling one.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "out")));
    EXPECT_TRUE(fs::exists(outside / "lib/keep.ab"));
    LauncherSettings::IsRemoveOut = false;
    LauncherSettings::TargetPath.clear();
    fs::remove_all(outside);
}

TEST_F(FirstUtilEngineTest, RejectedXorKeyIsLoggedAsAnError) {
    // A text with a character that is not a digit gives an empty key and exactly one error log,
    // with no exception.
    EXPECT_TRUE(MaskKey::ParseXorKey("12x").empty());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].first, LogType::Error);
}

TEST_F(FirstUtilEngineTest, WriteLogGoesToTheConsoleOnlyWhileTheSwitchIsOn) {
    LauncherLog::WriteLog("WriteBuff: {0} ok!", "a.txt");
    // With no arguments the text is kept as it is, so braces in it are not taken for placeholders.
    LauncherLog::WriteLog("{braces} kept");
    DiagnosticsSettings::IsShowLog = false;
    LauncherLog::WriteLog("hidden {0}", 1);
    // The switch is static, so it is turned back on before the check, and a failed comparison
    // cannot leave logging off for later tests.
    DiagnosticsSettings::IsShowLog = true;
    std::vector<std::string> lines;
    for (const auto& [type, message] : logs) lines.push_back(message);
    EXPECT_EQ(lines, (std::vector<std::string>{"WriteBuff: a.txt ok!", "{braces} kept"}));
}

}  // namespace
}  // namespace qelt
