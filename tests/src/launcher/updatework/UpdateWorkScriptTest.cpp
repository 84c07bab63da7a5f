// The launcher's script-facing operations as the first scripts call them: from coroutines that the
// script's Update resumes frame by frame, against a content host on loopback.
#include "tests/src/launcher/updatework/UpdateWorkFixture.h"

#include <algorithm>
#include <fstream>
#include <mutex>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/io/AssetBundleWriter.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "lua/LuaEnv.h"
#include "src/content/CrcText.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/CryptoUtil.h"
#include "src/luahost/MainLua.h"
#include "tests/src/launcher/CdnFilterVector.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

// Runs real Lua inside a started launcher. A test hands its script to runScript, which packs it as
// the first script and turns frames until the script reports its end. The script asserts on its
// side and leaves results in globals, which the C++ side then reads through env().
class ScriptServiceTest : public UpdateWorkFixture {
protected:
    void SetUp() override {
        UpdateWorkFixture::SetUp();
        auto& http = server_.http;
        http.Get("/cdnres/notice.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("公告 notice", "text/plain");
        });
        http.Get("/asset/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        http.Get("/asset/bytes", [](const httplib::Request&, httplib::Response& res) {
            // The explicit length of 4 keeps the zero byte and what follows it; a plain literal
            // would end after "a".
            res.set_content(std::string("a\0b\xff", 4), "application/octet-stream");
        });
        // The bundle is built in memory for each request, so no bundle file has to exist on disk.
        http.Get("/asset/bundle", [](const httplib::Request&, httplib::Response& res) {
            AssetBundleWriter writer;
            writer.addText("greeting", "from a bundle");
            res.set_content(toText(writer.writeToMemory()), "application/octet-stream");
        });
        http.Post("/post", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("name") + "|" + req.get_param_value("level"), "text/plain");
        });
        // Answers 304 once the script sends back the tag it got with the first answer.
        http.Get("/filter", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("If-None-Match") == "\"f1\"") {
                res.status = 304;
                return;
            }
            res.set_header("ETag", "\"f1\"");
            // A fixed cipher text whose plain text is known as well, so the result can be checked
            // without encrypting anything here.
            res.set_content(toText(CryptoUtil::HexStringToBytes(CdnFilterCipherHex)),
                            "application/octet-stream");
        });
        for (const char* file : {"/cdnres/check.txt", "/cdnres/version.txt"})
            http.Get(file, [this](const httplib::Request& req, httplib::Response& res) {
                // Requests are served on another thread than the test's. The lookup below inserts
                // an empty entry for an unknown path, so even serving changes the map and needs
                // the lock.
                std::lock_guard lock(servedMutex_);
                res.set_content(served_[req.path], "text/plain");
            });
        server_.start();
        UpdateWork::AddLuaHost = true;
    }

    // Starts the launcher with `body` as the inside of a coroutine that the first script's Update
    // resumes every frame; `await(fn)` yields until fn() is true and `work` is the launcher, taken when
    // the module loads. Runs until the coroutine has ended.
    // `moduleTop` runs as the module loads, outside the coroutine.
    void runScript(const std::string& body, const std::string& moduleTop = {}) {
        // The pcall turns a failed assert into the global `failure` and still sets `done`, so a
        // broken script ends the wait at once. Update checks `done` because resuming a finished
        // coroutine is an error. `work` is declared ahead of moduleTop and can be used in it,
        // while `await` comes after it and is meant for the body.
        std::string script = R"(
            base = FirstUtil.GameDefineDic['test_base']
            local work = UpdateWork.Instance
)" + moduleTop + R"(
            local function await(ready) while not ready() do coroutine.yield() end end
            local steps = coroutine.wrap(function()
                local ok, err = pcall(function()
)" + body + R"(
                end)
                failure = (not ok) and tostring(err) or nil
                done = true
            end)
            function Update() if not done then steps() end end
        )";
        auto files = packageFiles(server_.url("/cdnres/"));
        // Replaces the package's own define text. The extra key test_base is how the script learns
        // the server's address, through FirstUtil.GameDefineDic.
        files["gameDefine.txt"] = toBytes("id=Android_test\nupdate_url=" + server_.url("/cdnres/") +
                                          "\ntest_base=" + server_.url("/") + "\n");
        files["lua_first.ab"] = luaFirstBundle("First.FirstLua", script);
        // The checksum is taken from the bundle stored just above, so the bundle must be in the
        // map first.
        files["firstVersion.txt"] = toBytes(CrcText::CRC32string(files["lua_first.ab"]));
        {
            std::lock_guard lock(servedMutex_);
            served_["/cdnres/check.txt"] = "nothing for this package\n";
            // The served version repeats the package's checksum, so server and package agree on
            // the first scripts and the test's script is the current one.
            served_["/cdnres/version.txt"] =
                "version=1.0.0\nfirstVersion=" + toText(files["firstVersion.txt"]) + "\n";
        }
        // The package has to be on disk before the launcher starts.
        writePackage(files);
        startLauncher();
        // Until the launcher has created MainLua, env() is null, and until the script has loaded,
        // `done` is absent. Both simply count as not finished yet.
        ASSERT_TRUE(runUntil([] { return env() && env()->get<bool>("done").value_or(false); }, 5000))
            << "the script did not finish";
        // On success `failure` is nil and reads as empty. Otherwise the Lua error text appears in
        // the test output.
        EXPECT_EQ(env()->get<std::string>("failure").value_or(""), "");
    }
    static std::size_t countOf(const std::vector<SentRecord>& sent, int code) {
        return static_cast<std::size_t>(
            std::count_if(sent.begin(), sent.end(), [code](const SentRecord& r) { return r.code == code; }));
    }
    // Null as long as there is no MainLua instance, so code that may run before the script has
    // started must test it.
    static lua::LuaEnv* env() { return MainLua::Instance() ? MainLua::Instance()->GetEnv() : nullptr; }

    std::mutex servedMutex_;
    // Maps a request path to the body served for it. Hold servedMutex_ for any access.
    std::map<std::string, std::string> served_;
};

// The numbers passed are load types: 1 hands over text, 2 bytes and 4 a bundle. For 9 the result
// is nil although the download works, just as for a missing file. The path comes along in each
// case, so a callback can tell which load it belongs to.
TEST_F(ScriptServiceTest, LoadHttpAssetByWWWHandsEachLoadTypeToTheScriptCallback) {
    // The callback wraps its arguments in a table because the result may be nil. Stored directly,
    // a nil would leave no entry, and the await below would never see that load end.
    runScript(R"(
        got = {}
        local function keep(name) return function(result, path) got[name] = { result = result, path = path } end end
        work:LoadHttpAssetByWWW(base .. 'asset/text', 1, keep('text'))
        work:LoadHttpAssetByWWW(base .. 'asset/bytes', 2, keep('bytes'))
        work:LoadHttpAssetByWWW(base .. 'asset/bundle', 4, function(bundle, path)
            -- A bundle is taken apart where it arrives, as the scripts unload bundles at once.
            local greeting = bundle:LoadAsset('greeting')
            got.bundle = { text = greeting and greeting.text, path = path }
            bundle:Unload(false)
        end)
        work:LoadHttpAssetByWWW(base .. 'asset/text', 9, keep('other'))
        work:LoadHttpAssetByWWW(base .. 'missing', 1, keep('missing'))
        await(function() return got.text and got.bytes and got.bundle and got.other and got.missing end)
        assert(got.text.result == 'hello' and got.text.path == base .. 'asset/text', [=[got.text.result == 'hello' and got.text.path == base .. 'asset/text']=])
        assert(got.bytes.result == 'a\0b\xff', 'bytes cross as a byte string')
        assert(got.bundle.text == 'from a bundle' and got.bundle.path == base .. 'asset/bundle', [=[got.bundle.text == 'from a bundle' and got.bundle.path == base .. 'asset/bundle']=])
        assert(got.other.result == nil and got.other.path == base .. 'asset/text', [=[got.other.result == nil and got.other.path == base .. 'asset/text']=])
        assert(got.missing.result == nil and got.missing.path == base .. 'missing', [=[got.missing.result == nil and got.missing.path == base .. 'missing']=])
    )");
    std::vector<SentRecord> sent = records();
    // No record may have a code other than these two. The number of local-file records is left
    // open.
    ASSERT_EQ(sent.size(),
              countOf(sent, MsgType::DownNetResFail) + countOf(sent, MsgType::LoadLocalFileFail));
    // Only the missing file is a failed download. Type 9 yields nil as well but must not be
    // recorded under this code.
    ASSERT_EQ(countOf(sent, MsgType::DownNetResFail), 1u);
    for (const SentRecord& record : sent) {
        if (record.code == MsgType::DownNetResFail) {
            EXPECT_EQ(record.text.rfind("Error Path:" + server_.url("/missing") + "||Error Msg:", 0), 0u)
                << record.text;
        }
    }
}

TEST_F(ScriptServiceTest, LoadKeyTxtRunsItsDoneCallbackAfterTheResultIsIn) {
    // The done callback takes no arguments, and the text is fetched with GetKeyTxtResult. It is
    // copied to a global before SetKeyTxtNull empties it. The flag goes back to false before the
    // second load, or its await would return at once.
    runScript(R"(
        local loaded = false
        work:LoadKeyTxt('notice.txt', true, function() loaded = true end)
        await(function() return loaded end)
        notice = work:GetKeyTxtResult()
        work:SetKeyTxtNull()
        cleared = work:GetKeyTxtResult()
        loaded = false
        work:LoadKeyTxt('absent.txt', true, function() loaded = true end)
        await(function() return loaded end)
        absent = work:GetKeyTxtResult()
    )");
    EXPECT_EQ(env()->get<std::string>("notice").value_or("<none>"), "公告 notice");
    EXPECT_EQ(env()->get<std::string>("cleared").value_or("<none>"), "");
    // A file found nowhere still runs the callback and leaves an empty text, so a waiting script
    // does not hang.
    EXPECT_EQ(env()->get<std::string>("absent").value_or("<none>"), "");
    std::vector<SentRecord> sent = records();
    // The records run on through the whole script, so both counts are totals over the load that
    // succeeds and the one that fails.
    EXPECT_EQ(countOf(sent, MsgType::MainHostKeyFile), 2u);
    EXPECT_EQ(countOf(sent, MsgType::BakHostKeyFile), 1u);
}

TEST_F(ScriptServiceTest, WebPostSendsALuaTableAsAFormAndAnswersTheBodyOrNil) {
    // The replies are counted, because answers.failed stays nil both before the callback and after
    // a failed post. The string and the number from the table both arrive as form text: "新
    // player|7".
    runScript(R"(
        local answers, answered = {}, 0
        work:WebPost(base .. 'post', { name = '新 player', level = 7 }, function(text) answers.ok = text answered = answered + 1 end)
        work:WebPost(base .. 'missing', { name = 'x' }, function(text) answers.failed = text answered = answered + 1 end)
        await(function() return answered == 2 end)
        assert(answers.ok == '新 player|7', tostring(answers.ok))
        assert(answers.failed == nil, 'answers.failed == nil')
    )");
}

TEST_F(ScriptServiceTest, CdnFilterIsDecryptedSavedAndAnsweredNotModifiedFromScripts) {
    // The same file that the script names as OutDir followed by 'filter/cdn.bin'.
    const std::string savePath = (data_ / "out/filter/cdn.bin").string();
    // The second answer is a 304 and leaves the saved file alone, so the local read that follows
    // finds the first download and decrypts it. Local reads call back before they return and
    // therefore need no await.
    runScript(R"(
        local savePath = FirstUtil.OutDir .. 'filter/cdn.bin'
        local first, second, localCode, localText
        work:GetCDNFilterString(base .. 'filter', function(code, text, eTag) first = { code, text, eTag } end, savePath, '')
        await(function() return first end)
        filterText, filterTag = first[2], first[3]
        assert(first[1] == 1, 'code ' .. tostring(first[1]))
        work:GetCDNFilterString(base .. 'filter', function(code, text) second = { code, text } end, savePath, first[3])
        await(function() return second end)
        assert(second[1] == 2 and second[2] == '', [=[second[1] == 2 and second[2] == '']=])
        work:GetLocalCDNFilterString(savePath, function(code, text) localCode, localText = code, text end)
        assert(localCode == 1 and localText == filterText, 'localCode == 1 and localText == filterText')
        work:GetLocalCDNFilterString(savePath .. '.absent', function(code, text) localCode, localText = code, text end)
        assert(localCode == 0 and localText == '', [=[localCode == 0 and localText == '']=])
    )");
    EXPECT_EQ(env()->get<std::string>("filterText").value_or(""), CdnFilterPlain);
    EXPECT_EQ(env()->get<std::string>("filterTag").value_or(""), "\"f1\"");
    // Compared as hex against the served cipher text, which shows that decryption does not touch
    // the file.
    EXPECT_EQ(CryptoUtil::BytesToHexString(toBytes(readText(savePath))), CdnFilterCipherHex)
        << "saved still encrypted";
}

TEST_F(ScriptServiceTest, WriteOutFileCallsTheScriptCallbackWhenTheWriteFails) {
    // 'blocker' is written as a plain file, so a path that needs it as a folder cannot be created.
    // That makes both later writes fail without a full disk. The last one passes nil as its
    // callback, which is allowed.
    runScript(R"(
        local messages = {}
        local function diskFull(message) messages[#messages + 1] = message end
        written = work:WriteOutFile('saves/slot.bin', 'a\0b', diskFull, false)
        platformWritten = work:WriteOutFile('cfg/table.bin', 'tbl', diskFull, true)
        assert(#messages == 0, '#messages == 0')
        work:WriteOutText('blocker', 'a file where a folder is needed')
        failed = work:WriteOutFile('blocker/slot.bin', 'x', diskFull, false)
        failedWithoutCallback = work:WriteOutFile('blocker/other.bin', 'x', nil, false)
        messageCount, message = #messages, messages[1]
    )");
    EXPECT_TRUE(env()->get<bool>("written").value_or(false));
    EXPECT_TRUE(env()->get<bool>("platformWritten").value_or(false));
    // The fallback is the opposite of the expected value, so a global that the script never set
    // fails the check too.
    EXPECT_FALSE(env()->get<bool>("failed").value_or(true));
    EXPECT_FALSE(env()->get<bool>("failedWithoutCallback").value_or(true));
    // Two writes fail but only one had a callback, hence one message here and two WriteFileError
    // records below.
    EXPECT_EQ(env()->get<int>("messageCount").value_or(0), 1);
    EXPECT_NE(env()->get<std::string>("message").value_or(""), "");
    // The zero byte passes from Lua to disk intact, and the length 3 keeps it in the expected
    // string.
    EXPECT_EQ(readText(data_ / "out/saves/slot.bin"), std::string("a\0b", 3));
    // With true as the last argument the file goes into the platform's folder, here Android, under
    // the output folder.
    EXPECT_EQ(readText(data_ / "out/Android/cfg/table.bin"), "tbl");
    EXPECT_EQ(countOf(records(), MsgType::WriteFileError), 2u);
}

TEST_F(ScriptServiceTest, SetLoadingBgSizeFitsAnyPictureUnderTheInterfaceRoot) {
    engine->screen().setResolution(1080, 1920);
    // The objects are built before runScript, because the script looks them up by path as soon as
    // its module loads.
    GameObject* root = GameObject::createWithRectTransform("UIRoot");
    root->addComponent<Canvas>();
    GameObject* panel = GameObject::createWithRectTransform("Panel");
    panel->transform()->setParent(root->transform(), false);
    auto addPicture = [](const char* name, Transform* parent, bool raw) {
        GameObject* go = GameObject::createWithRectTransform(name);
        // A null parent leaves the picture outside any Canvas, which is the case that "Loose"
        // stands for.
        if (parent) go->transform()->setParent(parent, false);
        if (raw)
            go->addComponent<RawImage>();
        else
            go->addComponent<Image>();
        auto* rect = dynamic_cast<RectTransform*>(go->transform());
        // A size that the fitting would not produce, so a changed picture and an untouched one can
        // be told apart.
        rect->setSizeDelta({100.0f, 50.0f});
        return rect;
    };
    RectTransform* bg = addPicture("Bg", panel->transform(), true);
    RectTransform* icon = addPicture("Icon", panel->transform(), false);
    RectTransform* loose = addPicture("Loose", nullptr, true);

    // The coroutine body is empty and ends on its first resume; all the work is done at module
    // load. The call with nil must pass without raising an error, or the script would never finish
    // loading.
    runScript("", R"(
        local function fit(path, kind) FirstUtil.SetLoadingBgSize(GameObject.Find(path):GetComponent(kind)) end
        fit('UIRoot/Panel/Bg', 'RawImage')
        fit('UIRoot/Panel/Icon', 'Image')
        fit('Loose', 'RawImage')
        FirstUtil.SetLoadingBgSize(nil)
    )");
    // 1920 / 1080 is a relatively wide screen: stretched across at twice the width of the root, which
    // covers the screen.
    ASSERT_EQ(dynamic_cast<RectTransform*>(root->transform())->sizeDelta().x, 1080.0f);
    // The anchors span the parent from 0 to 1 across, so a width delta of 0 means exactly the
    // parent's width. Vertically both sit at 0.5, so the delta is the height itself, and 2160
    // exceeds the screen's 1920.
    for (RectTransform* fitted : {bg, icon}) {
        EXPECT_EQ(fitted->anchorMin(), Vector2(0.0f, 0.5f));
        EXPECT_EQ(fitted->anchorMax(), Vector2(1.0f, 0.5f));
        EXPECT_EQ(fitted->sizeDelta(), Vector2(0.0f, 2160.0f));
    }
    EXPECT_EQ(loose->sizeDelta(), Vector2(100.0f, 50.0f)) << "a picture outside any interface stays as it is";
}

}  // namespace
}  // namespace qelt::test
