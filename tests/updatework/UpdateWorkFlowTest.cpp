/*
 * Plays whole launches against a local content host: the launcher reads its package, asks for
 * check.txt, then version.txt, and downloads lua_first.ab if the served first version differs from
 * its own. Tests serve chosen texts under /cdnres/, run frames until the Lua dictionary is filled
 * or a failure is seen, and compare the launcher's static state, the out folder, the requested
 * paths and the failure records. Further tests prepare an out folder beforehand to check what is
 * rewritten, kept or cleaned up. Everything served has to be in place before the launcher asks for
 * it.
 */
#include "tests/updatework/UpdateWorkFixture.h"

#include <atomic>
#include <fstream>

#include "engine/io/TextAsset.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/FirstUtil.h"
#include "src/luahost/MainLua.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

// A content host whose files the test sets; a file without an entry answers 404.
class ContentHostTest : public UpdateWorkFixture {
protected:
    void SetUp() override
    {
        // The base setup comes first, as it resets the launcher state and creates the folders and
        // the engine.
        UpdateWorkFixture::SetUp();
        server_.http.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(hostMutex_);
            // Noted before the lookup, so hits() also shows the requests that were answered with
            // 404.
            hits_.push_back(req.path);
            auto found = files_.find(req.path);
            if (found == files_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(found->second, "application/octet-stream");
        });
        server_.start();
        updateUrl_ = server_.url("/cdnres/");
    }

    void serve(const std::string& path, std::string body)
    {
        std::lock_guard lock(hostMutex_);
        files_[path] = std::move(body);
    }
    std::vector<std::string> hits()
    {
        std::lock_guard lock(hostMutex_);
        return hits_;
    }

    // Guards files_ and hits_, which the server's threads use while the test thread calls serve
    // and hits.
    std::mutex hostMutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> hits_;
    std::string updateUrl_;
};

TEST_F(ContentHostTest, FirstRunDownloadsTheNewFirstBundleAndHandsOver)
{
    writePackage(packageFiles(updateUrl_));
    Bytes served = luaFirstBundle("First.FirstLua", "return 'downloaded'");
    std::string crc = FirstUtil::CRC32string(served);
    // The line is chosen by its first field, the gameDefine id and the package version joined by
    // "_". The fields after it give the update address, the server list address, the review switch
    // 0, SpcType 2 and HotUpdateSize 7. The last two differ from the starting values 0 and 5, so
    // the checks below show that they were read.
    serve("/cdnres/check.txt", "Android_test_1.0.0;" + updateUrl_ + ";" + "http://127.0.0.1:1/sl;0;2;7\n");
    serve("/cdnres/version.txt", "version = 1.0.1\nfirstVersion=" + crc + "\n");
    // The folder is the version from version.txt, which makes 1.0.1 part of the path the launcher
    // has to build.
    serve("/cdnres/1.0.1/lua_first.ab", toText(served));

    UpdateWork* work = startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));

    // First run: the out folder is made from the built-in values.
    EXPECT_EQ(FirstUtil::PackState, 1);
    EXPECT_EQ(readText(data_ / "out/packVersion.txt"), "1.0.0");
    EXPECT_EQ(readText(data_ / "out/initPack.txt"), "0");
    // The value in memory is still the built-in one, while out/firstVersion.txt, checked below,
    // already holds the CRC of the download.
    EXPECT_EQ(FirstUtil::OutFirstVersion, FirstUtil::LocalFirstVersion);
    EXPECT_EQ(FirstUtil::TargetPath, (data_ / "out/Android/").string());
    EXPECT_EQ(FirstUtil::LoadingNum, 3);
    // The check data and version data took effect.
    EXPECT_EQ(FirstUtil::ServerlistUrl.value_or(""), "http://127.0.0.1:1/sl");
    EXPECT_EQ(FirstUtil::SpcType, 2);
    EXPECT_EQ(FirstUtil::HotUpdateSize, 7);
    EXPECT_FALSE(FirstUtil::IsShenHe);
    EXPECT_EQ(FirstUtil::ServerVersion, "1.0.1");
    EXPECT_EQ(FirstUtil::LoadRootPath.value_or(""), updateUrl_ + "1.0.1/");
    // The backup address comes from the main one by adding "-bak" to its folder: /cdnres/ becomes
    // /cdnres-bak/, and the version folder is appended to both.
    EXPECT_EQ(FirstUtil::LoadRootPathBakHost.value_or(""), server_.url("/cdnres-bak/1.0.1/"));
    EXPECT_FALSE(work->listnerInput());
    // The downloaded bundle is in place, recorded, and its scripts reached the host's dictionary.
    EXPECT_EQ(readText(data_ / "out/lua_first.ab"), toText(served));
    EXPECT_EQ(readText(data_ / "out/firstVersion.txt"), crc);
    EXPECT_EQ(MainLua::LuaDic.at("First.FirstLua")->text(), "return 'downloaded'");
    ASSERT_FALSE(FirstUtil::StepLogList.empty());
    // rfind with position 0 can only match at the start, so this asks whether the last step begins
    // with this text and ignores what follows.
    EXPECT_EQ(FirstUtil::StepLogList.back().rfind("ParseFiristLua===", 0), 0u);
    // Only the missing optional files (language, font, picture, loading screen) were reported.
    for (int code : recordCodes())
        EXPECT_EQ(code, MsgType::LoadLocalFileFail);
}

TEST_F(ContentHostTest, MatchingFirstVersionSkipsTheDownloadAndUsesTheBuiltInBundle)
{
    auto files = packageFiles(updateUrl_);
    writePackage(files);
    serve("/cdnres/check.txt", "nothing for this package\n");
    // The served first version equals the CRC in the package, so there is nothing newer to fetch.
    serve("/cdnres/version.txt", "version=1.0.0\nfirstVersion=" + toText(files["firstVersion.txt"]) + "\n");

    startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));
    EXPECT_EQ(MainLua::LuaDic.at("First.FirstLua")->text(), "return 'built-in'");
    for (const std::string& hit : hits())
        EXPECT_EQ(hit.find("lua_first"), std::string::npos) << hit;
    // The scripts were read straight from the package; no copy is made in the out folder.
    EXPECT_FALSE(fs::exists(data_ / "out/lua_first.ab"));
}

TEST_F(ContentHostTest, CheckDataFailingThreeTimesRecordsTwoMainAndOneBackupFailureThenLoadAgainRetries)
{
    writePackage(packageFiles(updateUrl_));
    UpdateWork* work = startLauncher();
    // Nothing is served yet, so every request gets a 404. Waiting for ErrorUrlNum as well makes
    // sure the third answer was handled and not just requested.
    ASSERT_TRUE(runUntil([&] { return hits().size() >= 3 && FirstUtil::ErrorUrlNum == 1; }));
    // Twenty more frames with a condition that is never true, so that an unwanted fourth request
    // would have a chance to show up.
    runUntil([] { return false; }, 20);

    std::vector<std::string> requested = hits();
    ASSERT_EQ(requested.size(), 3u);
    EXPECT_EQ(requested[0], "/cdnres/check.txt");
    EXPECT_EQ(requested[1], "/cdnres/check.txt");
    EXPECT_EQ(requested[2], "/cdnres-bak/check.txt");
    std::vector<SentRecord> sent = records();
    std::vector<int> hostCodes;
    for (const SentRecord& record : sent)
        if (record.code >= 9990)
            hostCodes.push_back(record.code);
    // Other records, such as those for missing local files, are filtered out first. What is left
    // has one code for each request, in the order main, main, backup.
    EXPECT_EQ(hostCodes, (std::vector<int>{MsgType::MainHostKeyFile, MsgType::MainHostKeyFile, MsgType::BakHostKeyFile}));
    for (const SentRecord& record : sent)
        if (record.code == MsgType::BakHostKeyFile) {
            EXPECT_EQ(record.text.rfind("BakHost Download Error:\nurl:" + server_.url("/cdnres-bak/check.txt") +
                                            "\n", 0),
                      0u)
                << record.text;
            EXPECT_NE(record.text.find("responseCode:404\n"), std::string::npos);
        }
    EXPECT_FALSE(work->updateOk());
    EXPECT_TRUE(MainLua::LuaDic.empty());

    // The alert's confirm runs LoadAgain: with the host back, the check goes through.
    serve("/cdnres/check.txt", "");
    // The version matches the built-in bundle, so the retry can finish without a download.
    // LocalFirstVersion was already filled by the failed launch.
    serve("/cdnres/version.txt", "version=1.0.0\nfirstVersion=" + FirstUtil::LocalFirstVersion + "\n");
    work->LoadAgain();
    EXPECT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));
}

TEST_F(ContentHostTest, AnHtmlPageAsCheckDataIsRefusedAndRecorded)
{
    writePackage(packageFiles(updateUrl_));
    // The page is answered with status 200, so it is the content that must give it away and not a
    // failed request.
    serve("/cdnres/check.txt", "<html><body>portal login</body></html>");
    UpdateWork* work = startLauncher();
    ASSERT_TRUE(runUntil([&] { return hits().size() >= 1 && !FirstRecordMsg::msgCacheList().empty(); }));
    // Gives the launcher time for a retry, which the single expected hit below rules out.
    runUntil([] { return false; }, 20);
    std::vector<SentRecord> sent = records();
    bool hijack = false;
    for (const SentRecord& record : sent)
        if (record.code == MsgType::Hijack) {
            hijack = true;
            EXPECT_EQ(record.text, "utl:" + updateUrl_ + " == fileName:check.txt == TxtContent:" +
                                       "<html><body>portal login</body></html>");
        }
    // The text check sits inside a condition, so without this flag a missing record would pass
    // unnoticed.
    EXPECT_TRUE(hijack);
    // One request only: a refused page leads neither to a second try nor to the backup host,
    // unlike a 404.
    EXPECT_EQ(hits(), std::vector<std::string>{"/cdnres/check.txt"});
    EXPECT_FALSE(work->updateOk());
    EXPECT_TRUE(MainLua::LuaDic.empty());
}

TEST_F(ContentHostTest, ReviewModeSkipsTheUpdateInASingleLanguageBuild)
{
    writePackage(packageFiles(updateUrl_));
    // Here the first field uses the application identifier instead of the gameDefine id, followed
    // by the same version. Both address fields are blank, so the package's own update address
    // stays in use, and the 1 in the fourth field turns review mode on.
    serve("/cdnres/check.txt", "com.qelt.test_1.0.0;;;1\n");
    startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));
    EXPECT_TRUE(FirstUtil::IsShenHe);
    EXPECT_EQ(FirstUtil::CheckYCCtr, "1");
    // With the update skipped, the server's versions are filled in from the package, which is why
    // they equal the built-in ones.
    EXPECT_EQ(FirstUtil::ServerVersion, "1.0.0");
    EXPECT_EQ(FirstUtil::OutVersion, "1.0.0");
    EXPECT_EQ(FirstUtil::ServerFirstVersion, FirstUtil::LocalFirstVersion);
    EXPECT_EQ(FirstUtil::LoadRootPath.value_or(""), updateUrl_ + "1.0.0/");
    EXPECT_EQ(FirstRecordMsg::game_version, "1.0.0");
    // version.txt was never asked for, so the launch went on with check.txt alone.
    EXPECT_EQ(hits(), std::vector<std::string>{"/cdnres/check.txt"});
}

TEST_F(ContentHostTest, OutFolderStates)
{
    writePackage(packageFiles(updateUrl_));
    // A new package over an old out folder: rewritten, and the old first bundle removed.
    fs::create_directories(data_ / "out");
    // The recorded version 0.9.0 differs from the package's 1.0.0, which is how the launcher
    // recognises a new package over an old folder.
    std::ofstream(data_ / "out/packVersion.txt") << "0.9.0";
    std::ofstream(data_ / "out/lua_first.ab") << "old";
    std::ofstream(data_ / "out/other.ab") << "kept";
    serve("/cdnres/check.txt", "");
    // No lua_first.ab is served for this version, so no download can put the file back and blur
    // the check that the old one was removed.
    serve("/cdnres/version.txt", "version=1.0.0\nfirstVersion=" + std::string("nomatch") + "\n");
    UpdateWork* work = startLauncher();
    ASSERT_TRUE(runUntil([] { return !FirstUtil::OutFirstVersion.empty(); }));
    // 2 stands for a replaced package, where a first run gives 1 and a matching folder leaves the
    // value alone.
    EXPECT_EQ(FirstUtil::PackState, 2);
    EXPECT_EQ(readText(data_ / "out/packVersion.txt"), "1.0.0");
    EXPECT_EQ(readText(data_ / "out/version.txt"), "1.0.0");
    EXPECT_FALSE(fs::exists(data_ / "out/lua_first.ab"));
    EXPECT_TRUE(fs::exists(data_ / "out/other.ab"));

    // A matching out folder is left alone.
    std::ofstream(data_ / "out/initPack.txt") << "1";
    FirstUtil::PackState = 0;
    work->InitOutDir();
    EXPECT_EQ(FirstUtil::PackState, 0);
    EXPECT_EQ(readText(data_ / "out/initPack.txt"), "1");
}

TEST_F(ContentHostTest, UnfinishedTemporaryFilesAreRemovedWhenTheOutFolderOpens)
{
    auto files = packageFiles(updateUrl_);
    writePackage(files);
    serve("/cdnres/check.txt", "");
    serve("/cdnres/version.txt", "version=1.0.0\nfirstVersion=" + toText(files["firstVersion.txt"]) + "\n");
    fs::create_directories(data_ / "out/Android/ui");
    fs::create_directories(data_ / "out_tmp");
    fs::create_directories(root_ / "outside");
    // The link leads out of the data folder; the clean-up must not follow it and delete the
    // matching file on the other side.
    fs::create_directory_symlink(root_ / "outside", data_ / "out/Android/linked");
    // The same version as the package, so the folder is kept and the files below can vanish only
    // through the clean-up, not through a rewrite.
    std::ofstream(data_ / "out/packVersion.txt") << "1.0.0";
    // A temporary name is a dot, the file name, a dot, digits and ".part": .x.ab.4294967295.part
    // is x.ab with the largest 32-bit number. They lie in the out folder, in a nested folder and
    // in out_tmp, so all three places have to be searched.
    const fs::path stale[] = {data_ / "out/.firstVersion.txt.123.part", data_ / "out/Android/ui/.x.ab.4294967295.part",
                              data_ / "out_tmp/.y.ab.7.part"};
    // Each name misses the pattern in one way: no number, no leading dot, an ordinary file, a
    // letter where the digits belong, or nothing between the first two dots. The last one matches
    // but is reachable only through the link.
    const fs::path kept[] = {data_ / "out/Android/.hidden.part", data_ / "out/Android/x.ab.123.part",
                             data_ / "out/Android/ui/real.ab", data_ / "out/.a.b.part", data_ / "out/..5.part",
                             root_ / "outside/.z.ab.5.part"};
    for (const fs::path& file : stale)
        std::ofstream(file) << "partial";
    for (const fs::path& file : kept)
        std::ofstream(file) << "mine";

    startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));
    EXPECT_EQ(FirstUtil::PackState, 0);
    for (const fs::path& file : stale)
        EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
}

} // namespace
} // namespace qelt::test
