// Web requests, forms and resource bundles as game scripts use them: a real Lua environment against
// a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/io/AssetBundleWriter.h"
#include "engine/io/WebRequest.h"
#include "engine/io/WebRequestDriver.h"
#include "lua/LuaEnv.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/LoopbackServer.h"

namespace qelt::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The server is shared by the suite because starting it once is enough: its routes keep no state
// between tests. The Lua environment belongs to the fixture object, which GoogleTest builds anew
// for each test, so globals such as `sent` do not leak from one test to the next.
class ScriptIo : public ::testing::Test {
protected:
    // Routes are registered before start(), so the server does not answer a request with half of
    // them in place.
    static void SetUpTestSuite() {
        server_ = std::make_unique<testing::LoopbackServer>();
        auto& http = server_->http;
        http.Get("/text", [](const httplib::Request& req, httplib::Response& res) {
            // Sends the request's X-Ask header back as X-Echo, which shows that a header set by a
            // script reached the server.
            res.set_header("X-Echo", req.get_header_value("X-Ask"));
            res.set_content("hello script", "text/plain");
        });
        http.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
            // The length is given because the text holds a zero byte; built from the bare literal,
            // the string would end after 'a'.
            res.set_content(std::string("a\0b\xff", 4), "application/octet-stream");
        });
        http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("gone", "text/plain");
        });
        http.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            // Answers with what arrived, as "<content type>|<body>", so a script can check both in
            // one comparison.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        server_->answerEndlessly("/endless");
        server_->start();
    }
    static void TearDownTestSuite() {
        // The driver is shut down while the server still exists, so no request is left running
        // against a server that is gone.
        WebRequestDriver::instance().shutdown();
        server_.reset();
    }

    // Defines the script side of runRequests(): finish() sends a request, lists it in `sent` and
    // returns it, and allDone() is true once each listed request is done. With nothing sent it is
    // true at once. A request sent without finish() is not waited for.
    void SetUp() override {
        env_.set("base", server_->url(""));
        // Scripts poll their requests from frame to frame; the frame loop pumps the driver in between.
        env_.doString(
            "sent = {} "
            "function finish(www) www:SendWebRequest() sent[#sent + 1] = www return www end "
            "function allDone() for _, www in ipairs(sent) do "
            "  if not www.isDone then return false end end return true end");
    }

    // Runs `start` (which sends requests through finish()), pumps until they are done, then runs `check`.
    void runRequests(const std::string& start, const std::string& check) {
        // `start` and `check` run as separate chunks, so a request that `check` reads must be a
        // global; a `local` ends with the first chunk.
        env_.doString(start, "start");
        // On a timeout the assertion leaves only this helper: `check` is skipped, but the test
        // body carries on after the call.
        ASSERT_TRUE(WebRequestDriver::instance().pumpUntil(
            [&] { return env_.evaluate<bool>("return allDone()"); }, 30s));
        env_.doString(check, "check");
    }

    static inline std::unique_ptr<testing::LoopbackServer> server_;
    lua::LuaEnv env_;
};

// Header names match whatever their case: 'x-echo' finds X-Echo, and a header that was not sent
// gives nil. The raw C++ string passes \0 and \xff on to Lua, which decodes them itself, so the
// binary body is compared as four bytes, zero byte included.
TEST_F(ScriptIo, GetAnswersWithTextBytesStatusAndHeaders) {
    runRequests(R"(
        www = WebRequest.Get(base .. '/text')
        www.timeout = 10
        www:SetRequestHeader('X-Ask', 'ping')
        finish(www)
        bin = finish(WebRequest.Get(base .. '/binary'))
    )",
                R"(
        assert(www.result == WebRequest.Result.Success, tostring(www.result))
        assert(www.responseCode == 200 and www.error == '' and www.downloadProgress == 1, [=[www.responseCode == 200 and www.error == '' and www.downloadProgress == 1]=])
        assert(www.text == 'hello script' and www.data == 'hello script', www.text)
        assert(www:GetResponseHeader('x-echo') == 'ping' and www:GetResponseHeader('X-None') == nil, [=[www:GetResponseHeader('x-echo') == 'ping' and www:GetResponseHeader('X-None') == nil]=])
        www:Dispose()
        assert(bin.data == 'a\0b\xff' and #bin.data == 4, [=[bin.data == 'a\0b\xff' and #bin.data == 4]=])
    )");
}

// An HTTP error and a refused connection both end as a finished request with an error text. They
// differ in the result and the code: 404 keeps its status with ProtocolError, while a refused
// connection has no response and so reports 0.
TEST_F(ScriptIo, FailuresShowAsResultsNotErrors) {
    // Stays in scope until runRequests() returns, so the port keeps refusing while the request is
    // made.
    testing::LoopbackPeer refusing(testing::LoopbackPeer::Mode::Refusing);
    env_.set("refused", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/x");
    runRequests(R"(
        cases = {
            { base .. '/missing', WebRequest.Result.ProtocolError, 404 },
            { refused, WebRequest.Result.ConnectionError, 0 },
        }
        for _, c in ipairs(cases) do c.www = finish(WebRequest.Get(c[1])) end
    )",
                R"(
        for _, c in ipairs(cases) do
            assert(c.www.result == c[2], c[1] .. ' gave ' .. tostring(c.www.result))
            assert(c.www.responseCode == c[3] and c.www.error ~= '', c[1] .. ': ' .. c.www.error)
        end
    )");
}

// The endless route would never finish by itself, so the request can only end through the limit.
// The default is checked first (64 * 1024 * 1024 = 67108864 bytes), then lowered to 4096. What
// arrived before the limit is not handed out: `data` is empty.
TEST_F(ScriptIo, ABodyPastTheLimitTheScriptSetIsANetworkError) {
    runRequests(R"(
        www = WebRequest.Get(base .. '/endless')
        assert(www.bodyLimit == 64 * 1024 * 1024, tostring(www.bodyLimit))
        www.bodyLimit = 4096
        finish(www)
    )",
                R"(
        assert(www.result == WebRequest.Result.ConnectionError and www.isNetworkError, tostring(www.result))
        assert(www.error == 'Body too large: more than 4096 bytes', www.error)
        assert(www.data == '', [=[www.data == '']=])
    )");
}

// Form fields are encoded in the order they were added: the space in 'a b' becomes '+', the number
// 7 becomes text, and '&' joins the pairs. The form brings its own content type, while a raw body
// takes it from the third argument.
TEST_F(ScriptIo, PostsFormsAndRawBodies) {
    runRequests(R"(
        local form = WebForm()
        form:AddField('name', 'a b')
        form:AddField('level', 7)
        www = finish(WebRequest.Post(base .. '/form', form))
        raw = finish(WebRequest.Post(base .. '/form', '{"k":1}', 'application/json'))
    )",
                R"(
        assert(www.text == 'application/x-www-form-urlencoded|name=a+b&level=7', www.text)
        assert(raw.text == 'application/json|{"k":1}', raw.text)
    )");
}

// The inner scope drops the C++ reference, which leaves the script global as the holder. The
// forced collection then shows that the global keeps the request alive and usable.
TEST_F(ScriptIo, AScriptHeldRequestOutlivesTheCallerThatMadeIt) {
    {
        std::shared_ptr<WebRequest> made = WebRequest::get(server_->url("/text"));
        env_.set("held", made);
    }
    env_.doString("collectgarbage()");
    runRequests("finish(held)", "assert(held.text == 'hello script', [=[held.text == 'hello script']=])");
}

TEST_F(ScriptIo, DownloadsStreamIntoAFile) {
    // The process id keeps parallel runs apart. The test creates neither folder of this path, so a
    // successful download also shows that they are made on the way.
    fs::path file =
        fs::temp_directory_path() / ("qelt-script-io-" + std::to_string(::getpid())) / "sub/body.bin";
    env_.set("target", file.string());
    runRequests(R"(
        www = WebRequest.Get(base .. '/binary')
        www:SetDownloadFile(target)
        finish(www)
    )",
                "assert(www.result == WebRequest.Result.Success, 'www.result == WebRequest.Result.Success')");
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("a\0b\xff", 4));
    // Two levels up is the folder with the process id, so the "sub" folder inside goes with it.
    fs::remove_all(file.parent_path().parent_path());
}

// Asset lists count from 0, unlike Lua tables, so all[1] is the second asset, data.bin. Lookup by
// path ignores case, and a missing asset or bundle file gives nil instead of an error. After
// Unload(false) the bundle reports itself unloaded, but the text of an asset taken earlier can
// still be read.
TEST_F(ScriptIo, BundlesHandOutTypedAssetsThatOutliveTheUnload) {
    fs::path path = fs::temp_directory_path() / ("qelt-script-io-" + std::to_string(::getpid()) + ".ab");
    AssetBundleWriter writer;
    writer.addText("First/Hello.lua", "return 'hi'");
    writer.addBytes("data.bin", Bytes{0, 1, 2});
    ASSERT_TRUE(writer.writeToFile(path));
    env_.set("path", path.string());
    env_.doString(R"(
        local ab = AssetBundle.LoadFromFile(path)
        local names = ab:GetAllAssetNames()
        assert(#names == 2 and names[0] == 'First/Hello.lua' and names[1] == 'data.bin', [=[#names == 2 and names[0] == 'First/Hello.lua' and names[1] == 'data.bin']=])
        local hello = ab:LoadAsset('first/hello.lua')
        assert(hello.name == 'First/Hello.lua' and hello.text == "return 'hi'", 'the script asset by its path')
        local all = ab:LoadAllAssets()
        assert(#all == 2 and all[1].bytes == '\0\1\2', [=[#all == 2 and all[1].bytes == '\0\1\2']=])
        assert(ab:LoadAsset('none') == nil, [=[ab:LoadAsset('none') == nil]=])
        ab:Unload(false)
        assert(ab.isUnloaded and hello.text == "return 'hi'", 'the unloaded bundle and the asset taken from it')
        assert(AssetBundle.LoadFromFile(path .. '.missing') == nil, [=[AssetBundle.LoadFromFile(path .. '.missing') == nil]=])
    )");
    fs::remove(path);
}

}  // namespace
}  // namespace qelt::e2e
