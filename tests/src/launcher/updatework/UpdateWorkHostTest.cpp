/*
 * Exercises the launcher driver through its public calls, in two groups. The first sets host
 * addresses on a started launcher and checks the addresses and settings that come out, with no
 * request of its own. The second runs a local HTTP server, sends requests through the driver and
 * turns frames with runUntil until the callbacks have filled local variables. Results also land in
 * static settings and in the sent records, so the checks read those as well as return values.
 * Routes and the encrypted sample have to be in place before a test makes its first request.
 */
#include "tests/src/launcher/updatework/UpdateWorkFixture.h"

#include <fstream>

#include "engine/io/SettingsStore.h"
#include "engine/io/WebForm.h"
#include "engine/io/WebRequest.h"
#include "lua/LuaEnv.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/CryptoUtil.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt::test {
namespace {

using LoadType = UpdateWork::LoadType;

// The addresses are set after startLauncher, so they are what the tests start from, whatever the
// start itself put there. The {0} in them is the slot that a version or a time value fills.
class HostRulesTest : public UpdateWorkFixture {
protected:
    void SetUp() override {
        UpdateWorkFixture::SetUp();
        work_ = startLauncher();
        work_->setUpdateUrl("http://main/cdnres/{0}/");
        LauncherSettings::BakHost = "http://bak/cdnres-bak/{0}/";
    }
    UpdateWork* work_ = nullptr;
};

// The driver's own wiring of the host choice: the time value as cache value and the user id that
// the settings store keeps; the rules themselves are tested on UpdateWorkHosts.
TEST_F(HostRulesTest, AddressesTakeTheTimeValueAndTheCheckDataTheStoredUserId) {
    work_->setLoadRoots("http://main/{0}/", "", "");
    EXPECT_EQ(work_->ChangePath("a.ab", "v7", false), "http://main/v7/a.ab");
    // Either side of a second's turn.
    auto takesTime = [](const std::function<std::string()>& address, const std::string& before,
                        const std::string& after) {
        // The clock is read before and after the address is built, and a match with either reading
        // counts. That covers one change of the value in between, so nothing slow belongs between
        // these three calls.
        std::string early = UpdateWork::TimeValue();
        std::string got = address();
        std::string late = UpdateWork::TimeValue();
        return got == before + early + after || got == before + late + after;
    };
    // With an empty version, ChangePath puts the time value into the slot where "v7" stood above.
    EXPECT_TRUE(takesTime([&] { return work_->ChangePath("a.ab", "", false); }, "http://main/", "/a.ab"));
    EXPECT_TRUE(takesTime([&] { return work_->GetUrl("check.txt", true, false); }, "http://main/cdnres/",
                          "/check.txt"));

    // ApkId and PackVersion join to the key "apk_2.0", which picks the first line of the check
    // text below.
    LauncherSettings::ApkId = "apk";
    LauncherSettings::PackVersion = "2.0";
    // The user id goes into the store before the check runs. The gray line lists "u7788", which
    // contains "u77", so it matches.
    SettingsStore::current().setString(LauncherSettings::UIDKey, "u77");
    work_->InitCheck("apk_2.0;http://res/;http://list/\ngrayupdate,u7788,http://gray/,http://glist/\n");
    work_->SetCheckData();
    EXPECT_EQ(work_->updateUrl(), "http://gray/");
    EXPECT_EQ(LauncherSettings::ServerlistUrl.value_or(""), "http://glist/");
}

TEST_F(HostRulesTest, GameDefineParsingEdgeCases) {
    // Starts as true so that the false expected below can only come from the isShowLog line.
    DiagnosticsSettings::IsShowLog = true;
    // Keys and values are trimmed, and a value ends at a second equals sign: "  SDKName  =  vey =
    // ignored" gives "vey".
    work_->InitLocalGameDefine(
        "#update_url=http://commented/\n"
        "  SDKName  =  vey = ignored\n"
        "id=pc_qelt_out_1\n"
        "nocheck=x1\n"
        "loginbg=\n"
        "packType=4\n"
        "novalue\n"
        "custom=kept\n"
        "isShowLog=yes\n");
    EXPECT_EQ(LauncherSettings::SDKName, "vey");
    EXPECT_TRUE(LauncherSettings::IsPcIn);
    EXPECT_EQ(LauncherSettings::PackageName, "com.qelt.test");
    EXPECT_EQ(LauncherSettings::Platform, "Android");
    EXPECT_EQ(LauncherSettings::NoCheck, 0);  // not a number: ignored
    // An empty value leaves the number at 0.
    EXPECT_EQ(LauncherSettings::LoginBgTag, 0);
    EXPECT_EQ(LauncherSettings::PackType, 4);
    // A key with no setting of its own can still be looked up in GameDefineDic.
    EXPECT_EQ(LauncherSettings::GameDefineDic.at("custom"), "kept");
    EXPECT_FALSE(LauncherSettings::GameDefineDic.contains("novalue"));
    // The commented line is neither stored under its raw key nor applied: the update address
    // checked next is still the one from SetUp.
    EXPECT_FALSE(LauncherSettings::GameDefineDic.contains("#update_url"));
    EXPECT_EQ(work_->updateUrl(), "http://main/cdnres/{0}/");
    EXPECT_FALSE(DiagnosticsSettings::IsShowLog);
    // Of the two values tried, "yes" turned the log off and "QWPN" turns it on. The spaces around
    // the address are dropped.
    work_->InitLocalGameDefine("isShowLog=QWPN\nupdate_url= http://u/ \n");
    EXPECT_TRUE(DiagnosticsSettings::IsShowLog);
    EXPECT_EQ(work_->updateUrl(), "http://u/");
}

// The handlers capture this and read encrypted_ while they serve a request, so each test shares
// one cipher text between the server's answer and its own comparison.
class ServedHostTest : public UpdateWorkFixture {
protected:
    void SetUp() override {
        UpdateWorkFixture::SetUp();
        // Acts as a conditional GET: a request that carries the tag "v1" gets a bare 304, and one
        // without it gets the cipher text together with the tag.
        server_.http.Get("/filter", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("If-None-Match") == "\"v1\"") {
                res.status = 304;
                return;
            }
            res.set_header("ETag", "\"v1\"");
            res.set_content(toText(encrypted_), "application/octet-stream");
        });
        server_.http.Get("/untagged", [this](const httplib::Request&, httplib::Response& res) {
            // An ETag header that is present but empty has to reach the callback as an empty
            // string, not as a missing tag.
            res.set_header("ETag", "");
            res.set_content(toText(encrypted_), "application/octet-stream");
        });
        // Only GET is routed. A POST to this path also ends in 404, because the library answers
        // that for a request no route matches.
        server_.http.Get("/missing",
                         [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.http.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-A", "1");
            res.set_content("hello", "text/plain");
        });
        server_.http.Post("/post", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("got " + req.get_param_value("name") + "/" + req.get_param_value("n"),
                            "text/plain");
        });
        server_.start();
        // The sample is encrypted with the key of the CDN filter itself, so the driver's own
        // decryption has to give "blocked-word" back.
        CryptoUtil::FilterKey key = CryptoUtil::CdnFilterKey();
        encrypted_ = CryptoUtil::AESEncrypte(toBytes("blocked-word"), key.Key, key.IV);
        work_ = startLauncher();
    }
    // Sends the request and turns frames until it is done. A 404 counts as done too, so failures
    // come back the same way for GetWebData to judge.
    std::shared_ptr<WebRequest> fetch(const std::string& path, LoadType type) {
        auto www = work_->GetWebRequest(server_.url(path), type, false, false, 60);
        www->send();
        runUntil([&] { return www->isDone(); });
        return www;
    }
    Bytes encrypted_;
    UpdateWork* work_ = nullptr;
};

TEST_F(ServedHostTest, CdnFilterTextIsDecryptedSavedAndAnswered304WithItsETag) {
    const std::string savePath = (data_ / "filter.bin").string();
    // The code starts at -1, which no answer uses, so code >= 0 tells that the callback has run.
    struct Answer {
        int code = -1;
        std::string text;
        std::optional<std::string> eTag;
    } first, second;
    using Tag = std::optional<std::string>;
    work_->GetCDNFilterString(
        server_.url("/filter"),
        [&](int c, const std::string& t, const Tag& e) {
            first = {c, t, e};
        },
        savePath, "");
    ASSERT_TRUE(runUntil([&] { return first.code >= 0; }));
    EXPECT_EQ(first.code, 1);
    EXPECT_EQ(first.text, "blocked-word");
    EXPECT_EQ(first.eTag, "\"v1\"");
    // The file holds the bytes as served, still encrypted. GetLocalCDNFilterString relies on that,
    // since it decrypts what it reads.
    EXPECT_EQ(readText(savePath), toText(encrypted_));

    // Without this the file of the first download would still exist, and the check below could not
    // show that a 304 writes nothing.
    std::filesystem::remove(savePath);
    // The tag from the first answer goes out as If-None-Match, the server replies 304, and that
    // arrives as code 2 with empty text.
    work_->GetCDNFilterString(
        server_.url("/filter"),
        [&](int c, const std::string& t, const Tag& e) {
            second = {c, t, e};
        },
        savePath, first.eTag.value_or(""));
    ASSERT_TRUE(runUntil([&] { return second.code >= 0; }));
    EXPECT_EQ(second.code, 2);
    EXPECT_EQ(second.text, "");
    EXPECT_EQ(second.eTag, std::nullopt);             // no tag at all, which is not an empty one
    EXPECT_FALSE(std::filesystem::exists(savePath));  // nothing written

    int localCode = -1;
    std::string localText;
    // The local read calls back before it returns, so its code is checked with no frame in
    // between. An absent file gives 0.
    work_->GetLocalCDNFilterString(savePath,
                                   [&](int c, const std::string& t) { localCode = c, localText = t; });
    EXPECT_EQ(localCode, 0);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the next call reads them.
    std::ofstream(savePath, std::ios::binary) << toText(encrypted_);
    work_->GetLocalCDNFilterString(savePath,
                                   [&](int c, const std::string& t) { localCode = c, localText = t; });
    EXPECT_EQ(localCode, 1);
    EXPECT_EQ(localText, "blocked-word");
}

// Each answer is filed under its code and tostring of its tag, which gives three distinct keys:
// '1:"v1"' for the full answer, '2:nil' for the 304 and '1:' for the empty tag. The separate
// tagIsNil field is needed because a nil stored in a Lua table leaves no entry.
TEST_F(ServedHostTest, ScriptsTellNoTagFromAnEmptyOne) {
    lua::LuaEnv env;
    env.set("work", work_);
    env.set("url", server_.url("/filter"));
    env.set("untagged", server_.url("/untagged"));
    env.doString(
        "answers = {}\n"
        "local function keep(c, t, e) answers[#answers + 1] = {code = c, text = t, tagIsNil = e == nil, tag "
        "= e} end\n"
        "work:GetCDNFilterString(url, keep, '', '')\n"
        "work:GetCDNFilterString(url, keep, '', '\"v1\"')\n"
        "work:GetCDNFilterString(untagged, keep, '', '')\n");
    ASSERT_TRUE(runUntil([&] { return env.evaluate<int>("return #answers") == 3; }));
    // Answers come in the order the requests end: find them by code and text.
    env.doString(
        "byKind = {}\n"
        "for _, a in ipairs(answers) do byKind[a.code .. ':' .. tostring(a.tag)] = a end\n"
        "assert(byKind['1:\"v1\"'] and byKind['1:\"v1\"'].text == 'blocked-word', [=[byKind['1:\"v1\"'] and "
        "byKind['1:\"v1\"'].text == 'blocked-word']=])\n"
        "assert(byKind['2:nil'] and byKind['2:nil'].tagIsNil and byKind['2:nil'].text == '', "
        "[=[byKind['2:nil'] and byKind['2:nil'].tagIsNil and byKind['2:nil'].text == '']=])\n"
        "assert(byKind['1:'] and not byKind['1:'].tagIsNil and byKind['1:'].text == 'blocked-word', "
        "[=[byKind['1:'] and not byKind['1:'].tagIsNil and byKind['1:'].text == 'blocked-word']=])\n");
}

TEST_F(ServedHostTest, CdnFilterSavePathStaysInTheDataFolder) {
    // A sibling of the data folder, so that "../outside" from there leads to it.
    const std::filesystem::path outside = root_ / "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(data_ / "out");
    // By its text, a path through this link lies inside the data folder, yet it resolves to the
    // outside one.
    std::filesystem::create_directory_symlink(outside, data_ / "out/linked");
    // Four ways to leave the folder: an absolute path, a link, a parent step, and a relative name
    // that would land in the working directory.
    const std::string paths[] = {(outside / "filter.bin").string(),
                                 (data_ / "out/linked/filter.bin").string(),
                                 (data_ / "../outside/filter.bin").string(), "filter.bin"};
    for (const std::string& savePath : paths) {
        int code = -1;
        work_->GetCDNFilterString(
            server_.url("/filter"),
            [&](int c, const std::string&, const std::optional<std::string>&) { code = c; }, savePath, "");
        ASSERT_TRUE(runUntil([&] { return code >= 0; }));
        EXPECT_EQ(code, 1) << savePath;  // the text is still answered
        int localCode = -1;
        work_->GetLocalCDNFilterString(savePath, [&](int c, const std::string&) { localCode = c; });
        EXPECT_EQ(localCode, 0) << savePath;
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_FALSE(std::filesystem::exists("filter.bin"));
    int written = 0;
    // The comparison adds 1 or 0. Four refused saves give four records, and the four local reads
    // add none.
    for (const SentRecord& record : records()) written += record.code == MsgType::WriteFileError;
    EXPECT_EQ(written, 4);
}

TEST_F(ServedHostTest, WebPostAnswersTheBodyOrNothing) {
    WebForm form;
    form.addField("name", "a b");
    form.addField("n", 5);
    // The value "unset" lets the last check show that the callback really cleared it; an optional
    // that began empty would pass unchanged.
    std::optional<std::string> answer, failed = "unset";
    bool answered = false, failedAnswered = false;
    // The text arrives as a pointer that is null on failure, and the callback copies the string
    // instead of keeping the pointer.
    work_->WebPost(server_.url("/post"), form, [&](const std::string* text) {
        answered = true;
        if (text) answer = *text;
    });
    work_->WebPost(server_.url("/missing"), form, [&](const std::string* text) {
        failedAnswered = true;
        failed = text ? std::optional<std::string>(*text) : std::nullopt;
    });
    ASSERT_TRUE(runUntil([&] { return answered && failedAnswered; }));
    // The space in "a b" survives the form encoding, and the number 5 travels as text.
    EXPECT_EQ(answer.value_or(""), "got a b/5");
    EXPECT_FALSE(failed.has_value());
}

TEST_F(ServedHostTest, GetWebDataResultsPerLoadType) {
    struct Case {
        LoadType type;
        std::size_t failureIndex;  // variant index of the failure result
    };
    // Text and TextOrNull differ only in how they fail: the first gives an empty string at index
    // 1, the second index 0. Lua fails with a false at index 2.
    const Case cases[] = {
        {LoadType::Text, 1}, {LoadType::TextOrNull, 0}, {LoadType::Texture, 0},     {LoadType::Bundle, 0},
        {LoadType::Lua, 2},  {LoadType::Byte, 0},       {LoadType::OriginBytes, 0},
    };
    for (const Case& c : cases) {
        auto www = fetch("/missing", c.type);
        UpdateWork::WebData data = work_->GetWebData(www, c.type, false, 0);
        EXPECT_EQ(data.index(), c.failureIndex) << static_cast<int>(c.type);
        if (c.type == LoadType::Text) {
            EXPECT_EQ(std::get<std::string>(data), "");
        }
        if (c.type == LoadType::Lua) {
            EXPECT_FALSE(std::get<bool>(data));
        }
        // GetWebData destroys the request it is given, on failure too, so anything needed from the
        // request must be read first.
        EXPECT_TRUE(www->isDestroyed());
    }
    // Success, and the error text of a failure under a host code.
    auto ok = fetch("/text", LoadType::TextOrNull);
    EXPECT_EQ(std::get<std::string>(work_->GetWebData(ok, LoadType::TextOrNull, false, 0)), "hello");
    auto bytes = fetch("/text", LoadType::Byte);
    EXPECT_EQ(toText(std::get<Bytes>(work_->GetWebData(bytes, LoadType::Byte, false, 0))), "hello");

    auto failed = fetch("/missing", LoadType::Text);
    // Taken before GetWebData below, which leaves the request destroyed.
    std::string info = UpdateWork::GetErrorInfo(*failed, "MainHost Download Error:");
    // Searching backwards from position 0 makes rfind a test for a prefix. The error text after it
    // is left open.
    EXPECT_EQ(info.rfind("MainHost Download Error:\nurl:" + server_.url("/missing") + "\nerrorInfo:", 0), 0u);
    EXPECT_NE(info.find("\nresponseCode:404\nResponseHeaders:\n"), std::string::npos);
    // The last argument, 1002, is the code under which the failure turns up in the sent records.
    work_->GetWebData(failed, LoadType::Text, false, 1002);
    bool found = false;
    for (const SentRecord& record : records())
        if (record.code == 1002)
            found = found || record.text.rfind(server_.url("/missing") + " download error: ", 0) == 0;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qelt::test
