/*
 * Runs the launcher's whole start-up against a loopback content host and checks the way from
 * check.txt through version.txt and lua_first.ab to the scripts in MainLua::LuaDic. The first
 * group covers normal runs, review mode and the state of the out folder; the second covers
 * failures, with the text the loading screen shows for each. A test sets up the package and host
 * files, starts the launcher and waits for a condition. Scripts arriving in LuaDic mark a finished
 * run, while an empty LuaDic after extra frames shows that the launcher stopped.
 */
#include "tests/src/launcher/updatework/UpdateWorkFixture.h"

#include <atomic>
#include <fstream>

#include "engine/assets/TextAsset.h"
#include "engine/core/Console.h"
#include "src/content/CrcText.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherSettings.h"
#include "src/luahost/MainLua.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

// A content host whose files the test sets; a file without an entry answers 404.
class ContentHostTest : public UpdateWorkFixture {
protected:
    // The base SetUp has to come first, and the host before any package is built, because the
    // package's update_url is the host's address.
    void SetUp() override {
        UpdateWorkFixture::SetUp();
        startContentHost();
    }
};

// The package holds version 1.0.0 and the host publishes 1.0.1 with a different bundle CRC, so the
// launcher has to download the bundle before it hands over.
TEST_F(ContentHostTest, FirstRunDownloadsTheNewFirstBundleAndHandsOver) {
    writePackage(packageFiles(updateUrl_));
    Bytes served = luaFirstBundle("First.FirstLua", "return 'downloaded'");
    std::string crc = CrcText::CRC32string(served);
    // The key is the id from gameDefine.txt, an underscore and the package version. The fields
    // after it are checked below: update root, server list address, review flag 0, SpcType 2 and
    // HotUpdateSize 7.
    serve("/cdnres/check.txt", "Android_test_1.0.0;" + updateUrl_ + ";" + "http://127.0.0.1:1/sl;0;2;7\n");
    serve("/cdnres/version.txt", "version = 1.0.1\nfirstVersion=" + crc + "\n");
    serve("/cdnres/1.0.1/lua_first.ab", toText(served));

    UpdateWork* work = startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));

    // First run: the out folder is made from the built-in values.
    EXPECT_EQ(LauncherSettings::PackState, 1);
    // The out folder notes the package's version, 1.0.0, not the published 1.0.1.
    EXPECT_EQ(readText(data_ / "out/packVersion.txt"), "1.0.0");
    EXPECT_EQ(readText(data_ / "out/initPack.txt"), "0");
    // The setting still has the built-in value after the download, although firstVersion.txt on
    // disk has moved on to the new CRC, as checked further down.
    EXPECT_EQ(LauncherSettings::OutFirstVersion, LauncherSettings::LocalFirstVersion);
    EXPECT_EQ(LauncherSettings::TargetPath, (data_ / "out/Android/").string());
    // Comes from loadingNum=3 in the package's ConstDefine.txt.
    EXPECT_EQ(LauncherSettings::LoadingNum, 3);
    // The check data and version data took effect.
    EXPECT_EQ(LauncherSettings::ServerlistUrl.value_or(""), "http://127.0.0.1:1/sl");
    EXPECT_EQ(LauncherSettings::SpcType, 2);
    EXPECT_EQ(LauncherSettings::HotUpdateSize, 7);
    EXPECT_FALSE(DiagnosticsSettings::IsShenHe);
    EXPECT_EQ(LauncherSettings::ServerVersion, "1.0.1");
    // The published version is appended to the update root, so files of different versions sit in
    // separate folders.
    EXPECT_EQ(LauncherSettings::LoadRootPath.value_or(""), updateUrl_ + "1.0.1/");
    // The backup root is the same address with "cdnres" turned into "cdnres-bak", which here leads
    // to the same loopback host.
    EXPECT_EQ(LauncherSettings::LoadRootPathBakHost.value_or(""), server_.url("/cdnres-bak/1.0.1/"));
    EXPECT_FALSE(work->listnerInput());
    // The downloaded bundle is in place, recorded, and its scripts reached the host's dictionary.
    EXPECT_EQ(readText(data_ / "out/lua_first.ab"), toText(served));
    EXPECT_EQ(readText(data_ / "out/firstVersion.txt"), crc);
    EXPECT_EQ(MainLua::LuaDic.at("First.FirstLua")->text(), "return 'downloaded'");
    ASSERT_FALSE(LauncherLog::StepLogList.empty());
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(LauncherLog::StepLogList.back().rfind("ParseFiristLua===", 0), 0u);
    // Only the missing optional files (language, font, picture, loading screen) were reported.
    for (int code : recordCodes()) EXPECT_EQ(code, MsgType::LoadLocalFileFail);
}

// The published firstVersion equals the CRC in the package, so the bundle is current even though
// it was never downloaded.
TEST_F(ContentHostTest, MatchingFirstVersionSkipsTheDownloadAndUsesTheBuiltInBundle) {
    auto files = packageFiles(updateUrl_);
    writePackage(files);
    // No line carries this package's key, so the update root from gameDefine.txt stays in use.
    serve("/cdnres/check.txt", "nothing for this package\n");
    serve("/cdnres/version.txt", "version=1.0.0\nfirstVersion=" + toText(files["firstVersion.txt"]) + "\n");

    startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));
    EXPECT_EQ(MainLua::LuaDic.at("First.FirstLua")->text(), "return 'built-in'");
    for (const std::string& hit : hits()) EXPECT_EQ(hit.find("lua_first"), std::string::npos) << hit;
    // The built-in bundle is read from the package and not copied to the out folder.
    EXPECT_FALSE(fs::exists(data_ / "out/lua_first.ab"));
}

// Nothing is served at first, so every request gets a 404. The main host is tried twice and the
// backup once, and then the launcher waits for LoadAgain.
TEST_F(ContentHostTest, CheckDataFailingThreeTimesRecordsTwoMainAndOneBackupFailureThenLoadAgainRetries) {
    writePackage(packageFiles(updateUrl_));
    UpdateWork* work = startLauncher();
    ASSERT_TRUE(runUntil([&] { return hits().size() >= 3 && LauncherSettings::ErrorUrlNum == 1; }));
    // Twenty more frames would let a fourth request show up before the hits are counted.
    runUntil([] { return false; }, 20);

    std::vector<std::string> requested = hits();
    ASSERT_EQ(requested.size(), 3u);
    EXPECT_EQ(requested[0], "/cdnres/check.txt");
    EXPECT_EQ(requested[1], "/cdnres/check.txt");
    EXPECT_EQ(requested[2], "/cdnres-bak/check.txt");
    std::vector<SentRecord> sent = records();
    std::vector<int> hostCodes;
    // Records about missing optional files are also in the list; the bound of 9990 leaves just the
    // host codes to compare.
    for (const SentRecord& record : sent)
        if (record.code >= 9990) hostCodes.push_back(record.code);
    EXPECT_EQ(hostCodes, (std::vector<int>{MsgType::MainHostKeyFile, MsgType::MainHostKeyFile,
                                           MsgType::BakHostKeyFile}));
    for (const SentRecord& record : sent)
        if (record.code == MsgType::BakHostKeyFile) {
            // The record has to name the backup address, not the main one that failed before it.
            EXPECT_EQ(record.text.rfind(
                          "BakHost Download Error:\nurl:" + server_.url("/cdnres-bak/check.txt") + "\n", 0),
                      0u)
                << record.text;
            EXPECT_NE(record.text.find("responseCode:404\n"), std::string::npos);
        }
    EXPECT_FALSE(work->updateOk());
    EXPECT_TRUE(MainLua::LuaDic.empty());

    // The alert's confirm runs LoadAgain: with the host back, the check goes through.
    serve("/cdnres/check.txt", "");
    // Publishes the built-in bundle's own CRC, so the retry can hand over without a bundle on the
    // host.
    serve("/cdnres/version.txt", "version=1.0.0\nfirstVersion=" + LauncherSettings::LocalFirstVersion + "\n");
    work->LoadAgain();
    EXPECT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));
}

// A portal page answers with status 200, so the download itself succeeds and only a look at the
// content can reject it.
TEST_F(ContentHostTest, AnHtmlPageAsCheckDataIsRefusedAndRecorded) {
    writePackage(packageFiles(updateUrl_));
    serve("/cdnres/check.txt", "<html><body>portal login</body></html>");
    UpdateWork* work = startLauncher();
    // Waits for a queued record as well as the request, since the request is noted before its
    // answer has been judged.
    ASSERT_TRUE(runUntil([&] { return hits().size() >= 1 && !FirstRecordMsg::msgCacheList().empty(); }));
    runUntil([] { return false; }, 20);
    std::vector<SentRecord> sent = records();
    bool hijack = false;
    for (const SentRecord& record : sent)
        if (record.code == MsgType::Hijack) {
            hijack = true;
            // The record carries the update root, the file name and the complete text; a page this
            // short is not cut.
            EXPECT_EQ(record.text, "utl:" + updateUrl_ + " == fileName:check.txt == TxtContent:" +
                                       "<html><body>portal login</body></html>");
        }
    EXPECT_TRUE(hijack);
    // Refused content is not fetched again from either host, and version.txt is not asked for.
    EXPECT_EQ(hits(), std::vector<std::string>{"/cdnres/check.txt"});
    EXPECT_FALSE(work->updateOk());
    EXPECT_TRUE(MainLua::LuaDic.empty());
}

// The fourth field, 1, turns review mode on. The launcher then takes the package's own version as
// the server's and never requests version.txt.
TEST_F(ContentHostTest, ReviewModeSkipsTheUpdateInASingleLanguageBuild) {
    writePackage(packageFiles(updateUrl_));
    // The key here starts with the package identifier instead of the gameDefine id, so this form
    // has to match as well. With both address fields blank, the package's update root stays in
    // use.
    serve("/cdnres/check.txt", "com.qelt.test_1.0.0;;;1\n");
    startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));
    EXPECT_TRUE(DiagnosticsSettings::IsShenHe);
    EXPECT_EQ(LauncherSettings::CheckYCCtr, "1");
    EXPECT_EQ(LauncherSettings::ServerVersion, "1.0.0");
    EXPECT_EQ(LauncherSettings::OutVersion, "1.0.0");
    EXPECT_EQ(LauncherSettings::ServerFirstVersion, LauncherSettings::LocalFirstVersion);
    EXPECT_EQ(LauncherSettings::LoadRootPath.value_or(""), updateUrl_ + "1.0.0/");
    EXPECT_EQ(FirstRecordMsg::game_version, "1.0.0");
    // One request in total shows that neither version data nor a bundle was fetched.
    EXPECT_EQ(hits(), std::vector<std::string>{"/cdnres/check.txt"});
}

// PackState tells the cases apart: 1 for a first run, 2 for an out folder from another package
// version, and 0 for one that already matches.
TEST_F(ContentHostTest, OutFolderStates) {
    writePackage(packageFiles(updateUrl_));
    // A new package over an old out folder: rewritten, and the old first bundle removed.
    fs::create_directories(data_ / "out");
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the launcher starts.
    std::ofstream(data_ / "out/packVersion.txt") << "0.9.0";
    std::ofstream(data_ / "out/lua_first.ab") << "old";
    std::ofstream(data_ / "out/other.ab") << "kept";
    serve("/cdnres/check.txt", "");
    // This value matches no bundle and none is served, so the run cannot hand over; the test waits
    // for OutFirstVersion instead.
    serve("/cdnres/version.txt", "version=1.0.0\nfirstVersion=" + std::string("nomatch") + "\n");
    UpdateWork* work = startLauncher();
    ASSERT_TRUE(runUntil([] { return !LauncherSettings::OutFirstVersion.empty(); }));
    EXPECT_EQ(LauncherSettings::PackState, 2);
    EXPECT_EQ(readText(data_ / "out/packVersion.txt"), "1.0.0");
    EXPECT_EQ(readText(data_ / "out/version.txt"), "1.0.0");
    // A first bundle left by the old package must not be used with the new one, while other
    // downloaded files are kept.
    EXPECT_FALSE(fs::exists(data_ / "out/lua_first.ab"));
    EXPECT_TRUE(fs::exists(data_ / "out/other.ab"));

    // A matching out folder is left alone.
    std::ofstream(data_ / "out/initPack.txt") << "1";
    LauncherSettings::PackState = 0;
    // Called directly, so only the folder step runs again and not the whole start-up.
    work->InitOutDir();
    EXPECT_EQ(LauncherSettings::PackState, 0);
    EXPECT_EQ(readText(data_ / "out/initPack.txt"), "1");
}

// A leftover is a file named with a leading dot, a name, a dot, digits and ".part". Such files go
// from out, its subfolders and out_tmp, and near misses stay.
TEST_F(ContentHostTest, UnfinishedTemporaryFilesAreRemovedWhenTheOutFolderOpens) {
    auto files = packageFiles(updateUrl_);
    writePackage(files);
    serve("/cdnres/check.txt", "");
    serve("/cdnres/version.txt", "version=1.0.0\nfirstVersion=" + toText(files["firstVersion.txt"]) + "\n");
    fs::create_directories(data_ / "out/Android/ui");
    fs::create_directories(data_ / "out/Android/.writing/0");
    fs::create_directories(data_ / "out_tmp");
    fs::create_directories(root_ / "outside");
    // The cleanup must not follow links, or it would delete files outside the out folder.
    fs::create_directory_symlink(root_ / "outside", data_ / "out/Android/linked");
    // Matches the package version, so the folder is only cleaned and not rewritten, which
    // PackState 0 confirms below.
    std::ofstream(data_ / "out/packVersion.txt") << "1.0.0";
    // The numbers range from 7 to 4294967295, the largest unsigned 32-bit value, and one file sits
    // in a nested hidden folder.
    const fs::path stale[] = {data_ / "out/.firstVersion.txt.123.part",
                              data_ / "out/Android/ui/.x.ab.4294967295.part", data_ / "out_tmp/.y.ab.7.part",
                              data_ / "out/Android/.writing/0/.x.ab.77.part"};
    // Each entry breaks one part of the rule: no number, no leading dot, an ordinary bundle, a
    // letter in place of the number, an empty name, and a proper leftover name behind the link.
    const fs::path kept[] = {data_ / "out/Android/.hidden.part",
                             data_ / "out/Android/x.ab.123.part",
                             data_ / "out/Android/ui/real.ab",
                             data_ / "out/.a.b.part",
                             data_ / "out/..5.part",
                             root_ / "outside/.z.ab.5.part"};
    for (const fs::path& file : stale) std::ofstream(file) << "partial";
    for (const fs::path& file : kept) std::ofstream(file) << "mine";

    startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));
    EXPECT_EQ(LauncherSettings::PackState, 0);
    for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

// The failure paths a user on a flaky network meets, each with what the loading screen shows.
class FailurePathTest : public ContentHostTest {
protected:
    // version.txt announces served_ by its CRC, but the bundle is not served; a test that wants
    // the download to work adds it. Old log lines are cleared so that debugLogged counts this
    // test's alone.
    void SetUp() override {
        ContentHostTest::SetUp();
        clearLogs();
        package_files_ = packageFiles(updateUrl_);
        addLoadingScreen(package_files_);
        served_ = luaFirstBundle("First.FirstLua", "return 'downloaded'");
        serve("/cdnres/check.txt", "");
        serve("/cdnres/version.txt", "version=1.0.1\nfirstVersion=" + CrcText::CRC32string(served_) + "\n");
    }
    // Starts the launcher and waits until it hands over or stands still with `done` holding.
    void runLauncher(const std::function<bool()>& done) {
        // The package is written only now, so a test can still change package_files_ after SetUp.
        writePackage(package_files_);
        startLauncher();
        ASSERT_TRUE(runUntil(done));
        runUntil([] { return false; }, 20);  // nothing further happens
    }
    // Matches main and backup addresses alike and keeps the request order, so attempts can be
    // compared as a list.
    std::vector<std::string> firstBundleHits() {
        std::vector<std::string> found;
        for (const std::string& hit : hits())
            if (hit.find("lua_first") != std::string::npos) found.push_back(hit);
        return found;
    }
    // Debug-log lines ("HH:mm:ss", a tab, "#", the message) that carry the text.
    int debugLogged(const std::string& text) {
        int count = 0;
        // The time takes positions 0 to 7, the tab and "#" 8 and 9, and the message starts at 10.
        // Testing the size first keeps compare and substr within the line.
        for (const auto& [type, line] : logLines())
            count += line.size() > 10 && line.compare(8, 2, "\t#") == 0 && line.substr(10) == text;
        return count;
    }

    // A key text over the size limit is refused as a bad text, and its record carries only its start.
    void expectOversizedRefused(const std::string& file, bool alert) {
        // The text starts like valid version data, so only its size can be the reason for refusal:
        // 14 characters plus 1,048,577 give 1,048,591.
        serve("/cdnres/" + file, "version=1.0.1\n" + std::string((1u << 20) + 1, 'a'));
        runLauncher([&] { return !infoLine().empty() || !alertText().empty(); });
        // A refused check.txt opens the alert, while a refused version.txt appears on the info
        // line.
        EXPECT_EQ(alert ? alertText() : infoLine(), "Bad " + file);
        EXPECT_TRUE(firstBundleHits().empty());
        std::vector<SentRecord> refused = recordsWith(MsgType::Hijack);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].text.rfind(
                      "utl:" + updateUrl_ + " == fileName:" + file + " == TxtContent:version=1.0.1\naaa", 0),
                  0u);
        EXPECT_LT(refused[0].text.size(), 5000u);
        EXPECT_FALSE(work_->updateOk());
        EXPECT_TRUE(MainLua::LuaDic.empty());
    }

    std::map<std::string, Bytes> package_files_;
    Bytes served_;
};

// The bundle is never served, so both main attempts and the backup attempt get a 404.
TEST_F(FailurePathTest, FirstBundleIsTriedThreeTimesThenTheLauncherWaits) {
    runLauncher([&] { return firstBundleHits().size() >= 3 && !infoLine().empty(); });
    EXPECT_EQ(firstBundleHits(),
              (std::vector<std::string>{"/cdnres/1.0.1/lua_first.ab", "/cdnres/1.0.1/lua_first.ab",
                                        "/cdnres-bak/1.0.1/lua_first.ab"}));
    EXPECT_EQ(infoLine(), "Download failed:lua_first.ab");
    EXPECT_EQ(alertText(), "");
    EXPECT_FALSE(work_->updateOk());
    EXPECT_TRUE(MainLua::LuaDic.empty());
    // Fetching the records also drains the queue, so the log lines written on sending exist before
    // they are counted below.
    std::vector<SentRecord> failures = recordsWith(MsgType::DownLoadNetFileFail);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[2].text.rfind(server_.url("/cdnres-bak/1.0.1/lua_first.ab") + " download error: ", 0),
              0u);
    // Each failure is a debug-log line where it happens, and another when its record is sent; the
    // first two attempts share their address.
    EXPECT_EQ(failures[0].text, failures[1].text);
    // Two failures with the same text, logged twice each, make 4; the backup failure has its own
    // address and makes 2.
    EXPECT_EQ(debugLogged(failures[0].text), 4);
    EXPECT_EQ(debugLogged(failures[2].text), 2);
}

// The download succeeds but its bytes do not match the published CRC. The launcher stops after
// this one request, without trying the main host again or the backup.
TEST_F(FailurePathTest, CrcMismatchIsNotRetriedAndWritesNothing) {
    serve("/cdnres/1.0.1/lua_first.ab", "not the published bundle");
    runLauncher([&] { return !infoLine().empty(); });
    EXPECT_EQ(firstBundleHits(), std::vector<std::string>{"/cdnres/1.0.1/lua_first.ab"});
    EXPECT_EQ(infoLine(), "Check failed:lua_first.ab");
    EXPECT_FALSE(fs::exists(data_ / "out/lua_first.ab"));
    // The recorded version must not move on without the bundle, or a later start would take the
    // old copy for the new one.
    EXPECT_EQ(readText(data_ / "out/firstVersion.txt"), LauncherSettings::LocalFirstVersion);
    std::vector<SentRecord> mismatches = recordsWith(MsgType::CrcError);
    ASSERT_EQ(mismatches.size(), 1u);
    const std::string bad = CrcText::CRC32string(std::string_view("not the published bundle"));
    // Holds the CRC received, the CRC wanted, the length and the address; the served text is 24
    // bytes long.
    EXPECT_EQ(mismatches[0].text, "lua_first.ab crc error! down:" + bad +
                                      "  need:" + CrcText::CRC32string(served_) +
                                      " len:24 url:" + server_.url("/cdnres/1.0.1/lua_first.ab"));
    EXPECT_EQ(debugLogged(mismatches[0].text), 2);
    EXPECT_TRUE(MainLua::LuaDic.empty());
}

TEST_F(FailurePathTest, FailedWriteOfTheFirstBundleIsShownAndNotRetried) {
    serve("/cdnres/1.0.1/lua_first.ab", toText(served_));
    // A folder with something in it stands where the bundle belongs, so the file cannot be put in
    // place.
    fs::create_directories(data_ / "out/lua_first.ab/taken");
    runLauncher([&] { return !infoLine().empty(); });
    EXPECT_EQ(firstBundleHits().size(), 1u);
    EXPECT_EQ(infoLine(), "Write failed:lua_first.ab");
    EXPECT_EQ(recordsWith(MsgType::WriteFileError).size(), 1u);
    // The new CRC must not be recorded when the bundle did not reach the disk.
    EXPECT_NE(readText(data_ / "out/firstVersion.txt"), CrcText::CRC32string(served_));
    EXPECT_TRUE(MainLua::LuaDic.empty());
}

// check.txt succeeds and is not fetched again; version.txt alone goes through two main attempts
// and one backup attempt.
TEST_F(FailurePathTest, VersionDataFailingShowsTheNetworkMessageWithoutAnAlert) {
    unserve("/cdnres/version.txt");
    runLauncher([&] { return !infoLine().empty(); });
    std::vector<std::string> requested = hits();
    EXPECT_EQ(requested, (std::vector<std::string>{"/cdnres/check.txt", "/cdnres/version.txt",
                                                   "/cdnres/version.txt", "/cdnres-bak/version.txt"}));
    EXPECT_EQ(infoLine(), "Network error");
    EXPECT_EQ(alertText(), "");
    EXPECT_FALSE(work_->updateOk());
    EXPECT_TRUE(MainLua::LuaDic.empty());
}

// Comparing versions finds nothing to update here, so only the failure to open the local copy can
// start the download.
TEST_F(FailurePathTest, DamagedLocalFirstBundleIsDownloadedAgain) {
    // The out folder records the published version, but its copy is damaged.
    serve("/cdnres/1.0.1/lua_first.ab", toText(served_));
    fs::create_directories(data_ / "out");
    // The same version as the package; otherwise the out folder would be rewritten and the damaged
    // copy removed before it is read.
    std::ofstream(data_ / "out/packVersion.txt") << "1.0.0";
    std::ofstream(data_ / "out/firstVersion.txt") << CrcText::CRC32string(served_);
    Bytes damaged = served_;
    // Half of the bundle is dropped while firstVersion.txt still names the complete one.
    damaged.resize(damaged.size() / 2);
    std::ofstream(data_ / "out/lua_first.ab", std::ios::binary) << toText(damaged);
    runLauncher([] { return MainLua::LuaDic.count("First.FirstLua") > 0; });
    EXPECT_EQ(MainLua::LuaDic.at("First.FirstLua")->text(), "return 'downloaded'");
    EXPECT_EQ(readText(data_ / "out/lua_first.ab"), toText(served_));
    EXPECT_EQ(firstBundleHits().size(), 1u);
    std::size_t reported = 0;
    for (const SentRecord& record : recordsWith(MsgType::LoadLocalFileFail))
        reported += record.text.find("lua_first.ab cannot be used") != std::string::npos;
    // The damaged copy is reported once, and the downloaded one causes no second report.
    EXPECT_EQ(reported, 1u);
}

TEST_F(FailurePathTest, FirstBundleThatDoesNotOpenIsDownloadedAgain) {
    // No out copy and a built-in copy that is no bundle at all.
    package_files_["lua_first.ab"] = toBytes("broken");
    // The package claims the published CRC, so the versions agree and the download has to come
    // from the failed opening.
    package_files_["firstVersion.txt"] = toBytes(CrcText::CRC32string(served_));
    serve("/cdnres/1.0.1/lua_first.ab", toText(served_));
    runLauncher([] { return MainLua::LuaDic.count("First.FirstLua") > 0; });
    EXPECT_EQ(MainLua::LuaDic.at("First.FirstLua")->text(), "return 'downloaded'");
    EXPECT_EQ(firstBundleHits().size(), 1u);
}

TEST_F(FailurePathTest, OversizedVersionDataIsRefusedAsBadContent) {
    expectOversizedRefused("version.txt", false);
}

TEST_F(FailurePathTest, OversizedCheckDataIsRefusedAsBadContent) {
    expectOversizedRefused("check.txt", true);
    // The launcher stops at check.txt, so version.txt is never requested.
    EXPECT_EQ(hits(), std::vector<std::string>{"/cdnres/check.txt"});
}

TEST_F(FailurePathTest, KeyTextSizeLimitCountsCharacters) {
    serve("/cdnres/1.0.1/lua_first.ab", toText(served_));
    // The launcher finishes its own run first, so the key texts loaded below do not mix with its
    // requests.
    runLauncher([] { return MainLua::LuaDic.count("First.FirstLua") > 0; });
    struct Case {
        std::string text;
        int checkSize;
        bool bad;
    };
    // The Chinese text has 6 characters in 18 UTF-8 bytes, so it passes a limit of 6 and fails at
    // 5. The emoji counts as two, as in UTF-16, which makes "a" plus the emoji 3. A limit of 0
    // turns the size test off, but a page starting with "<html>" is still refused.
    const Case cases[] = {
        {"网络连接失败", 6, false}, {"网络连接失败", 5, true}, {"a😀", 3, false}, {"a😀", 2, true},
        {"网络连接失败", 0, false}, {"<html>", 0, true},
    };
    for (const Case& c : cases) {
        serve("/cdnres/cn.txt", c.text);
        // Declared anew in each round, so the wait cannot end on the previous case's callback.
        bool done = false;
        work_->StartLoadKeyTxt("cn.txt", true, [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
        // The loaded text is available even when the check refuses it; loading and judging are
        // separate steps.
        EXPECT_EQ(work_->GetKeyTxtResult(), c.text);
        EXPECT_EQ(work_->CheckTxtFile("cn.txt", c.checkSize), c.bad) << c.text << " " << c.checkSize;
    }
}

}  // namespace
}  // namespace qelt::test
