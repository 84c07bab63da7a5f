/*
 * Sends web requests to servers on the loopback address and to local files and packages, and
 * checks result, error, headers and body. The fixture registers one handler for each kind of
 * answer. A remote request is started with send() and ends while the process-wide driver is
 * pumped, which finish() does for up to 30 seconds. sendAndWait() needs no pumping by the caller,
 * and local addresses can complete inside send(). Since the driver, the default limits and the
 * environment are shared by the process, tests that change them put them back.
 */
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"
#include "engine/io/HostResolver.h"
#include "engine/io/PackageWriter.h"
#include "engine/io/WebRequest.h"
#include "engine/io/WebRequestDriver.h"

#include "tests/engine/io/TestFiles.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <future>

namespace qelt {
namespace {

using namespace std::chrono_literals;

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& http = server.http;
        http.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-First", "1");
            res.set_header("X-Second", "2");
            res.set_content("你好, loopback", "text/plain; charset=utf-8");
        });
        // The handler stores what arrived in the fixture. It runs while the test waits, so tests
        // look at these members only after the request has ended.
        http.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            receivedContentType = req.get_header_value("Content-Type");
            for (const auto& [name, value] : req.params) receivedFields.emplace_back(name, value);
            res.set_content("ok", "text/plain");
        });
        // The number in the path becomes the status of the answer, so /status/404 answers 404 with
        // a body.
        http.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status body", "text/plain");
        });
        // The flag is raised before the hold, so a test can wait until its request is known to be
        // inside the server. The answer then stays back until release is set.
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            slowEntered = true;
            server.holdUntilReleased();
            res.set_content("late", "text/plain");
        });
        // A request that sends back the same tag, quotes included, gets 304 and no body. Others
        // get the content together with the tag.
        http.Get("/cdn/filter", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("ETag", "\"v7\"");
            if (req.get_header_value("If-None-Match") == "\"v7\"") {
                res.status = 304;
                return;
            }
            res.set_content("encrypted filter", "application/octet-stream");
        });
        // The body is 1,048,576 bytes made from seed 5, which the tests generate again to compare.
        http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            Bytes data = test::randomBytes(1 << 20, 5);
            res.set_content(std::string(data.begin(), data.end()), "application/octet-stream");
        });
        http.Get("/picture.png", [](const httplib::Request&, httplib::Response& res) {
            Texture2D picture(4, 3);
            picture.setPixel(1, 2, {9, 8, 7, 6});
            Bytes png = picture.encodeToPNG();
            res.set_content(std::string(png.begin(), png.end()), "image/png");
        });
        http.Get("/lua_first.ab", [](const httplib::Request&, httplib::Response& res) {
            AssetBundleWriter writer;
            writer.addText("First.FirstLua", "print('first')");
            Bytes data = writer.writeToMemory();
            res.set_content(std::string(data.begin(), data.end()), "application/octet-stream");
        });
        // The status is 200, so the transfer itself succeeds and a picture or bundle request can
        // fail only when it decodes the body.
        http.Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>404 page from a proxy</html>", "text/html");
        });
        http.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        http.Post("/submit",
                  [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello", 303); });
        // The target is a host name and not an address, so following this redirect takes a second
        // name lookup.
        http.Get("/elsewhere", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://mirror.test:" + std::to_string(server.port) + "/hello");
        });
        http.Get("/echo-headers", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-Token") + "|" + req.get_header_value("Host"),
                            "text/plain");
        });
        server.answerEndlessly("/endless");
        server.answerWithDeclaredLength("/declared", DeclaredLength);
        server.start();
    }

    // Releasing first lets a handler that is still held in /slow go on, as after the time-out
    // test. The pump then gives the driver, which outlives the fixture, a turn before the next
    // test.
    void TearDown() override {
        server.release = true;
        driver().pump();
    }

    static WebRequestDriver& driver() { return WebRequestDriver::instance(); }

    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after a
    // call still run when the wait runs out.
    static void finish(WebRequest& request) { ASSERT_TRUE(driver().waitFor(request, 30s)) << request.url(); }

    // This is 2^40, or 1,099,511,627,776 bytes, the number that the error text for a declared
    // length has to show.
    static constexpr std::uint64_t DeclaredLength = std::uint64_t{1} << 40;

    testing::LoopbackServer server;
    // Atomic because a server thread sets it while the test's thread is polling it.
    std::atomic<bool> slowEntered{false};
    std::string receivedContentType;
    std::vector<std::pair<std::string, std::string>> receivedFields;
};

TEST_F(WebRequestTest, GetGivesBodyStatusAndHeadersInOrder) {
    auto request = WebRequest::get(server.url("/hello"));
    request->send();
    // A remote request cannot be done yet, because its end is delivered by the driver and nothing
    // has pumped it since send().
    EXPECT_FALSE(request->isDone());
    finish(*request);
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->text(), "你好, loopback");
    EXPECT_TRUE(request->error().empty());
    EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);

    const auto& headers = request->responseHeaders();
    // Gives the index of a header, or the size of the list when it is absent. That is why X-Second
    // is also compared with the size: together the two checks prove that both headers are there.
    auto position = [&](const std::string& name) {
        return std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; }) -
               headers.begin();
    };
    EXPECT_LT(position("X-First"), position("X-Second"));
    EXPECT_LT(position("X-Second"), static_cast<std::ptrdiff_t>(headers.size()));
    EXPECT_EQ(request->responseHeader("x-second"), "2");
    EXPECT_EQ(request->responseHeader("CONTENT-TYPE"), "text/plain; charset=utf-8");
    // An absent header gives an empty optional, which a caller can tell from a header whose value
    // is empty.
    EXPECT_FALSE(request->responseHeader("X-Missing"));
}

TEST_F(WebRequestTest, RequestHeadersAreSentAndReplacedByName) {
    auto request = WebRequest::get(server.url("/echo-headers"));
    request->setRequestHeader("X-Token", "first");
    request->setRequestHeader("x-token", "second");
    // Header names are compared without regard to case, so the second call replaces the first
    // value instead of adding another header.
    EXPECT_EQ(request->requestHeaders().size(), 1u);
    request->send();
    finish(*request);
    EXPECT_EQ(request->text(), "second|127.0.0.1:" + std::to_string(server.port));
}

TEST_F(WebRequestTest, PostedFormArrivesIntact) {
    WebForm form;
    form.addField("did", "a b&c=d");
    form.addField("code_msg", "域名解析不出IP，100%");
    form.addField("code", 4005);
    // In form encoding a space becomes +, & becomes %26 and = becomes %3D. Unescaped, the last two
    // would split the value into extra fields. The first field with its separator is exactly 16
    // characters.
    EXPECT_EQ(form.encode().substr(0, 16), "did=a+b%26c%3Dd&");
    auto request = WebRequest::post(server.url("/form"), form);
    request->send();
    finish(*request);
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    EXPECT_EQ(receivedContentType, "application/x-www-form-urlencoded");
    // Sorted so that the comparison does not depend on the order in which the server lists the
    // fields.
    std::sort(receivedFields.begin(), receivedFields.end());
    EXPECT_EQ(receivedFields,
              (std::vector<std::pair<std::string, std::string>>{
                  {"code", "4005"}, {"code_msg", "域名解析不出IP，100%"}, {"did", "a b&c=d"}}));
}

TEST_F(WebRequestTest, StatusDecidesBetweenSuccessAndHttpError) {
    // The expected error of a failed status is the whole status line. A success such as 204 leaves
    // the error empty.
    struct Case {
        int status;
        WebRequestResult result;
        const char* error;
    } cases[] = {
        {204, WebRequestResult::Success, ""},
        {404, WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found"},
        {500, WebRequestResult::ProtocolError, "HTTP/1.1 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        auto request = WebRequest::get(server.url("/status/" + std::to_string(c.status)));
        request->send();
        finish(*request);
        EXPECT_EQ(request->result(), c.result) << c.status;
        EXPECT_EQ(request->responseCode(), c.status);
        EXPECT_EQ(request->error(), c.error);
        EXPECT_EQ(request->isHttpError(), c.status >= 400);
        EXPECT_FALSE(request->isNetworkError());
        if (c.status >= 400) {
            // The body of an error answer stays readable, so callers can use what the server says
            // about the failure.
            EXPECT_EQ(request->text(), "status body");
        }
    }
}

TEST_F(WebRequestTest, RefusedConnectionIsANetworkError) {
    testing::LoopbackPeer refusing(testing::LoopbackPeer::Mode::Refusing);
    auto request = WebRequest::get("http://127.0.0.1:" + std::to_string(refusing.port()) + "/x");
    // The limit of 60 seconds is longer than the 30 seconds finish() waits, so a time-out cannot
    // be what ends this request.
    request->setTimeout(60);
    request->send();
    finish(*request);
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->errorKind(), WebErrorKind::Connect);
    EXPECT_EQ(request->error(), "Cannot connect to destination host");
    // No answer was received, so there is no status and the code stays 0.
    EXPECT_EQ(request->responseCode(), 0);
}

TEST_F(WebRequestTest, AnswerSlowerThanTheTimeOutIsANetworkError) {
    auto request = WebRequest::get(server.url("/slow"));
    // The server holds /slow until release is set, which for this test happens in TearDown, so the
    // one-second limit has to run out first.
    request->setTimeout(1);
    request->send();
    finish(*request);
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->errorKind(), WebErrorKind::Timeout);
    EXPECT_EQ(request->error(), "Request timeout");
}

TEST_F(WebRequestTest, MatchingEtagIsAnsweredNotModified) {
    auto first = WebRequest::get(server.url("/cdn/filter"));
    first->send();
    finish(*first);
    ASSERT_EQ(first->responseCode(), 200);
    auto etag = first->responseHeader("ETag");
    ASSERT_EQ(etag, "\"v7\"");

    auto second = WebRequest::get(server.url("/cdn/filter"));
    // The tag goes back exactly as it was received. The quotes are part of it, and the server
    // compares them too.
    second->setRequestHeader("If-None-Match", *etag);
    second->send();
    finish(*second);
    EXPECT_EQ(second->responseCode(), 304);
    // A 304 counts as success although it brings no body, so callers have to look at the code to
    // know that their stored copy is still current.
    EXPECT_EQ(second->result(), WebRequestResult::Success);
    EXPECT_TRUE(second->data().empty());
}

TEST_F(WebRequestTest, BodyStreamsIntoAFileAndAFailedDownloadLeavesNone) {
    test::TempFolder temp;
    // The folders out_tmp and Android do not exist yet, so the request has to create them.
    auto target = temp / "out_tmp/Android/big.ab";
    auto request = WebRequest::get(server.url("/big"));
    request->setDownloadFile(target);
    request->send();
    finish(*request);
    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    // A body that goes to a file is not kept in memory as well. The number of bytes is still
    // counted.
    EXPECT_TRUE(request->data().empty());
    EXPECT_EQ(request->downloadedBytes(), 1u << 20);
    EXPECT_EQ(test::readFile(target), test::randomBytes(1 << 20, 5));

    auto missing = WebRequest::get(server.url("/status/404"));
    missing->setDownloadFile(temp / "missing.ab");
    missing->send();
    finish(*missing);
    EXPECT_TRUE(missing->isHttpError());
    // The server did send a body with the 404, but it must not end up under the name of the wanted
    // file.
    EXPECT_FALSE(std::filesystem::exists(temp / "missing.ab"));
}

// A host that sends without end, or declares more than the request takes, ends the request as a
// network error of its own, wherever the body was going and whichever way the request ran.
TEST_F(WebRequestTest, BodyOverItsLimitIsANetworkErrorOfItsOwn) {
    using H = WebRequest::Handler;
    // 256 * 1024 is 262,144, the number that appears in both error texts.
    constexpr std::uint64_t Limit = 256 * 1024;
    const std::string endless = "Body too large: more than 262144 bytes";
    const std::string declared = "Body too large: 1099511627776 bytes declared, more than 262144 bytes";
    struct Case {
        std::string path;
        H handler;
        bool toFile;
        bool blocking;
        std::string error;
    };
    // An endless body can be caught only by counting what arrives, a declared one already by its
    // length header. The cases spread the two over different handlers, over memory and file, and
    // over both ways of sending.
    const Case cases[] = {
        {"/endless", H::Buffer, false, false, endless},   {"/endless", H::AssetBundle, false, false, endless},
        {"/endless", H::Buffer, true, false, endless},    {"/endless", H::Texture, false, true, endless},
        {"/declared", H::Buffer, false, false, declared}, {"/declared", H::Buffer, true, true, declared},
    };
    test::TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " handler " + std::to_string(static_cast<int>(c.handler)) +
                     (c.toFile ? " file" : "") + (c.blocking ? " blocking" : ""));
        auto request = std::make_shared<WebRequest>("GET", server.url(c.path), c.handler);
        request->setBodyLimit(Limit);
        // The cases share one file name, so the check at the end of each round also makes sure
        // that nothing is left for the next.
        if (c.toFile) request->setDownloadFile(temp / "body.bin");
        if (c.blocking) {
            request->sendAndWait();
        } else {
            request->send();
            finish(*request);
        }
        EXPECT_TRUE(request->isNetworkError());
        EXPECT_EQ(request->errorKind(), WebErrorKind::BodyTooLarge);
        EXPECT_EQ(request->error(), c.error);
        // The server had begun to answer, yet the code reads 0: a request ended by the limit
        // counts as a network error and does not report a status.
        EXPECT_EQ(request->responseCode(), 0);
        EXPECT_LE(request->downloadedBytes(), Limit);
        // A declared length is refused before a byte of the body is taken.
        if (c.path == "/declared") {
            EXPECT_EQ(request->downloadedBytes(), 0u);
        }
        EXPECT_TRUE(request->data().empty());
        EXPECT_FALSE(request->texture());
        EXPECT_FALSE(request->assetBundle());
        EXPECT_FALSE(std::filesystem::exists(temp / "body.bin"));
    }
}

TEST_F(WebRequestTest, BodyUpToItsLimitArrivesWhole) {
    test::TempFolder temp;
    for (bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "file" : "memory");
        auto whole = WebRequest::get(server.url("/big"));
        auto over = WebRequest::get(server.url("/big"));
        // The limit is inclusive. The body has 1,048,576 bytes, so a limit of that size lets it
        // through and 1,048,575 does not.
        whole->setBodyLimit(1 << 20);
        over->setBodyLimit((1 << 20) - 1);
        if (toFile) {
            whole->setDownloadFile(temp / "whole.bin");
            over->setDownloadFile(temp / "over.bin");
        }
        // Both requests run at the same time, so the one that fails must not disturb the other.
        whole->send();
        over->send();
        finish(*whole);
        finish(*over);
        EXPECT_EQ(whole->result(), WebRequestResult::Success) << whole->error();
        EXPECT_EQ(toFile ? test::readFile(temp / "whole.bin") : whole->data(), test::randomBytes(1 << 20, 5));
        EXPECT_EQ(over->errorKind(), WebErrorKind::BodyTooLarge);
        EXPECT_FALSE(std::filesystem::exists(temp / "over.bin"));
    }
}

TEST_F(WebRequestTest, EachKindHasItsOwnDefaultLimit) {
    auto text = WebRequest::get(server.url("/big"));
    auto file = WebRequest::get(server.url("/big"));
    // Setting a target file changes the kind of the request from text to file. This request is not
    // sent, so the file is not written.
    file->setDownloadFile("unused.bin");
    auto picture = WebRequest::getTexture(server.url("/picture.png"));
    auto bundle = WebRequest::getAssetBundle(server.url("/lua_first.ab"));
    EXPECT_EQ(text->bodyKind(), WebBodyKind::Text);
    EXPECT_EQ(file->bodyKind(), WebBodyKind::File);
    EXPECT_EQ(picture->bodyKind(), WebBodyKind::Texture);
    EXPECT_EQ(bundle->bodyKind(), WebBodyKind::Bundle);
    // With no limit set on the request, bodyLimit() reports the default of its kind.
    for (auto* r : {&text, &file, &picture, &bundle})
        EXPECT_EQ((*r)->bodyLimit(), WebRequest::defaultBodyLimit((*r)->bodyKind()));
    // A changed default holds for requests of that kind that set no limit of their own.
    const auto saved = WebRequest::defaultBodyLimit(WebBodyKind::Text);
    // The text request was created before this change and still reports 1000 below, so the default
    // is looked up when needed and not copied on creation.
    WebRequest::setDefaultBodyLimit(WebBodyKind::Text, 1000);
    bundle->setBodyLimit(10);
    EXPECT_EQ(text->bodyLimit(), 1000u);
    EXPECT_EQ(file->bodyLimit(), WebRequest::defaultBodyLimit(WebBodyKind::File));
    EXPECT_EQ(bundle->bodyLimit(), 10u);
    text->send();
    bundle->send();
    // The default is shared by the process and has to be restored for later tests. This happens
    // while the request may still be running, so the limit in force at send() is the one that has
    // to count.
    WebRequest::setDefaultBodyLimit(WebBodyKind::Text, saved);
    finish(*text);
    finish(*bundle);
    EXPECT_EQ(text->errorKind(), WebErrorKind::BodyTooLarge);
    EXPECT_EQ(bundle->errorKind(), WebErrorKind::BodyTooLarge);
}

TEST_F(WebRequestTest, PictureAndBundleRequestsDecodeTheirBody) {
    auto picture = WebRequest::getTexture(server.url("/picture.png"));
    auto bundle = WebRequest::getAssetBundle(server.url("/lua_first.ab"));
    auto notPicture = WebRequest::getTexture(server.url("/garbage"));
    auto notBundle = WebRequest::getAssetBundle(server.url("/garbage"));
    // The four requests are in flight together. The loop goes over addresses of the shared
    // pointers, which avoids copying them.
    for (auto* r : {&picture, &bundle, &notPicture, &notBundle}) (*r)->send();
    for (auto* r : {&picture, &bundle, &notPicture, &notBundle}) finish(**r);

    ASSERT_TRUE(picture->texture()) << picture->error();
    EXPECT_EQ(picture->texture()->width(), 4);
    EXPECT_EQ(picture->texture()->height(), 3);
    EXPECT_EQ(picture->texture()->pixel(1, 2), (Texture2D::Pixel{9, 8, 7, 6}));

    ASSERT_TRUE(bundle->assetBundle()) << bundle->error();
    EXPECT_EQ(bundle->assetBundle()->loadAsset<TextAsset>("First.FirstLua")->text(), "print('first')");

    // Transfer and decoding are judged separately: the code is 200 because the page arrived, and
    // the result is an error because the page is neither a picture nor a bundle.
    for (auto* failed : {&notPicture, &notBundle}) {
        EXPECT_EQ((*failed)->result(), WebRequestResult::DataProcessingError);
        EXPECT_EQ((*failed)->errorKind(), WebErrorKind::Decode);
        EXPECT_FALSE((*failed)->error().empty());
        EXPECT_EQ((*failed)->responseCode(), 200);
    }
    EXPECT_FALSE(notPicture->texture());
    EXPECT_FALSE(notBundle->assetBundle());
}

TEST_F(WebRequestTest, RedirectsAreFollowedAndPostTurnsIntoGetAfter303) {
    auto moved = WebRequest::get(server.url("/old"));
    // After a 303 the new address is fetched with GET. The server has no POST handler for /hello,
    // so repeating the POST would not get this body.
    auto posted = WebRequest::post(server.url("/submit"), "a=1", "application/x-www-form-urlencoded");
    moved->send();
    posted->send();
    finish(*moved);
    finish(*posted);
    for (auto* r : {&moved, &posted}) {
        EXPECT_EQ((*r)->result(), WebRequestResult::Success);
        EXPECT_EQ((*r)->responseCode(), 200);
        EXPECT_EQ((*r)->text(), "你好, loopback");
        EXPECT_EQ((*r)->finalUrl(), server.url("/hello"));
        // The headers belong to the last answer. The Location header of the redirect itself must
        // not be mixed in.
        EXPECT_EQ((*r)->responseHeader("X-First"), "1");
        EXPECT_FALSE((*r)->responseHeader("Location"));
    }

    auto kept = WebRequest::get(server.url("/old"));
    // With following turned off, the redirect is itself the answer, and its code and Location are
    // left to the caller.
    kept->setFollowRedirects(false);
    kept->send();
    finish(*kept);
    EXPECT_EQ(kept->responseCode(), 302);
    EXPECT_EQ(kept->responseHeader("Location"), "/hello");
}

TEST_F(WebRequestTest, HostNamesGoThroughTheResolverSeam) {
    auto table = std::make_shared<StaticHostResolver>();
    // The .test domain is reserved and does not exist in public DNS, so these names can be
    // resolved only through the table.
    table->add("content.test", {"127.0.0.1"});
    table->add("mirror.test", {"127.0.0.1"});
    // This has to be a named object: a temporary would be destroyed at the end of the statement,
    // before the requests are sent.
    ScopedHostResolver scope(table);
    std::string port = std::to_string(server.port);

    auto named = WebRequest::get("http://content.test:" + port + "/echo-headers");
    auto redirected = WebRequest::get("http://content.test:" + port + "/elsewhere");
    auto unknown = WebRequest::get("http://nowhere.test:" + port + "/hello");
    for (auto* r : {&named, &redirected, &unknown}) (*r)->send();
    for (auto* r : {&named, &redirected, &unknown}) finish(**r);

    EXPECT_EQ(named->text(), "|content.test:" + port);  // the name is kept for Host (and TLS)
    // The redirect leads to a second host name, so the names met on the way have to go through the
    // resolver too, not just the first.
    EXPECT_EQ(redirected->text(), "你好, loopback");
    EXPECT_EQ(redirected->finalUrl(), "http://mirror.test:" + port + "/hello");
    EXPECT_EQ(unknown->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(unknown->errorKind(), WebErrorKind::NameResolution);
    EXPECT_EQ(unknown->error(), "Cannot resolve destination host");

    // The same name was resolved successfully above. Failing now shows that the table is asked
    // again and the earlier address is not reused.
    table->addFailure("content.test");
    auto failing = WebRequest::get("http://content.test:" + port + "/hello");
    failing->send();
    finish(*failing);
    EXPECT_EQ(failing->errorKind(), WebErrorKind::NameResolution);
}

TEST_F(WebRequestTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
    // Nothing accepts connections on this port, so a request that went through this proxy would
    // fail.
    testing::LoopbackPeer refusing(testing::LoopbackPeer::Mode::Refusing);
    std::string proxy = "http://127.0.0.1:" + std::to_string(refusing.port());
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("HTTP_PROXY", proxy.c_str(), 1);
    setenv("ALL_PROXY", proxy.c_str(), 1);
    auto request = WebRequest::get(server.url("/hello"));
    request->send();
    finish(*request);
    // The environment belongs to the whole process, so the variables are removed before the
    // checks. The second request below then has no proxy but the one it sets itself.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();

    auto viaProxy = WebRequest::get(server.url("/hello"));
    viaProxy->setProxy(proxy);
    viaProxy->send();
    finish(*viaProxy);
    EXPECT_TRUE(viaProxy->isNetworkError());  // an explicit proxy is used
}

TEST_F(WebRequestTest, AbortEndsTheRequestAtOnce) {
    auto request = WebRequest::get(server.url("/slow"));
    request->send();
    // Waiting for the handler to be entered makes sure that the abort hits a transfer in progress
    // and not a request that has yet to connect.
    ASSERT_TRUE(driver().pumpUntil([&] { return slowEntered.load(); }, 30s));
    request->abort();
    // The driver is not pumped between the abort and these checks, so the request has to reach its
    // final state inside abort() itself.
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->errorKind(), WebErrorKind::Aborted);
    EXPECT_EQ(request->error(), "Request aborted");
    server.release = true;
    // With the server released, the driver is pumped until nothing is pending, so that any late
    // end of the transfer has been handled before the error is checked again.
    driver().pumpUntil([] { return WebRequestDriver::instance().pendingCount() == 0; }, 30s);
    EXPECT_EQ(request->error(), "Request aborted");  // the late end of the transfer changes nothing
}

TEST_F(WebRequestTest, DroppedAndDisposedRequestsLetGoOfTheirTransfer) {
    // The only shared pointer to this request goes away at the end of the statement, while the
    // server is still holding the answer.
    WebRequest::get(server.url("/slow"))->send();  // nobody keeps it
    auto disposed = WebRequest::get(server.url("/hello"));
    disposed->send();
    disposed->dispose();
    EXPECT_TRUE(disposed->isDestroyed());
    EXPECT_TRUE(disposed->data().empty());
    server.release = true;
    // The count falls to zero only if the driver lets go of both transfers, the one without an
    // owner and the disposed one.
    EXPECT_TRUE(driver().pumpUntil([] { return WebRequestDriver::instance().pendingCount() == 0; }, 30s));
}

TEST_F(WebRequestTest, SendAndWaitRunsOnTheCallingThread) {
    // The async policy forces a new thread. The test's thread just blocks in get() and does not
    // pump the driver, so the request has to be carried through by the thread that waits for it.
    auto result = std::async(std::launch::async, [&] {
        auto request =
            WebRequest::post(server.url("/form"), "did=worker", "application/x-www-form-urlencoded");
        request->setTimeout(5);
        request->sendAndWait();
        return std::make_pair(request->result(), request->text());
    });
    auto [status, body] = result.get();
    EXPECT_EQ(status, WebRequestResult::Success);
    EXPECT_EQ(body, "ok");
    // The handler ran before the answer was received, so the fields are complete by the time get()
    // has returned.
    ASSERT_EQ(receivedFields.size(), 1u);
    EXPECT_EQ(receivedFields[0].second, "worker");
}

// A key and self-signed certificate for 127.0.0.1, written as PEM files.
void writeSelfSignedCertificate(const std::filesystem::path& cert, const std::filesystem::path& key) {
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x509 = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // The certificate is valid from now and for 3600 seconds, so its dates are no reason to refuse
    // it during the test.
    X509_gmtime_adj(X509_getm_notBefore(x509), 0);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    // The certificate takes up the public half of the key. The private half is used to sign it and
    // is written to its own file.
    X509_set_pubkey(x509, pkey);
    // This points into the certificate and is not a copy, so the entry added below changes the
    // subject directly and the name must not be freed.
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // The issuer equals the subject, which is what makes the certificate self-signed.
    X509_set_issuer_name(x509, name);
    // Signing comes last because the signature covers the fields set above, and a later change
    // would make it invalid.
    X509_sign(x509, pkey, EVP_sha256());
    BIO* certOut = BIO_new_file(cert.c_str(), "w");
    PEM_write_bio_X509(certOut, x509);
    BIO_free(certOut);
    BIO* keyOut = BIO_new_file(key.c_str(), "w");
    // With no cipher and no passphrase the key is written unencrypted, so the server can load it
    // without being asked for a password.
    PEM_write_bio_PrivateKey(keyOut, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(keyOut);
    X509_free(x509);
    EVP_PKEY_free(pkey);
}

TEST(WebRequestTlsTest, UntrustedPeerIsRefused) {
    test::TempFolder temp;
    writeSelfSignedCertificate(temp / "cert.pem", temp / "key.pem");
    // The server loads both files when it is constructed, so they have to be written before this
    // line.
    httplib::SSLServer https((temp / "cert.pem").c_str(), (temp / "key.pem").c_str());
    ASSERT_TRUE(https.is_valid());
    https.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    testing::LoopbackServer server(&https);
    server.start();

    auto request = WebRequest::get("https://127.0.0.1:" + std::to_string(server.port) + "/");
    request->send();
    ASSERT_TRUE(WebRequestDriver::instance().waitFor(*request, 30s));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    // Nothing in the test declares this certificate as trusted, so the connection has to end in
    // the handshake, before any of the body is received.
    EXPECT_EQ(request->errorKind(), WebErrorKind::Tls);
    EXPECT_TRUE(request->data().empty());
}

TEST(WebRequestLocalTest, FileAndPackageAddressesCompleteInsideSend) {
    test::TempFolder temp;
    test::writeFile(temp / "out/version.txt", std::string("1.0.7"));
    PackageWriter package("com.qelt.demo", "Demo");
    package.addAsset("firstVersion.txt", toBytes("9b1c"));
    package.addAsset("Loading/bg_loading.png", Texture2D(2, 2).encodeToPNG());
    ASSERT_TRUE(package.write(temp / "base.apk"));
    // The part before "!" names the package file and the part after it the entry inside. An asset
    // added as firstVersion.txt is reached under /assets/firstVersion.txt.
    std::string jar = "jar:file://" + (temp / "base.apk").string() + "!/assets/";

    auto outFile = WebRequest::get("file://" + (temp / "out/version.txt").string());
    auto builtIn = WebRequest::get(jar + "firstVersion.txt");
    auto picture = WebRequest::getTexture(jar + "Loading/bg_loading.png");
    for (auto* r : {&outFile, &builtIn, &picture}) EXPECT_FALSE((*r)->isDone());
    for (auto* r : {&outFile, &builtIn, &picture}) (*r)->send();
    for (auto* r : {&outFile, &builtIn, &picture}) {
        // Nothing has pumped the driver since send(), so being done here means that the local read
        // was finished within the call.
        EXPECT_TRUE((*r)->isDone());
        EXPECT_EQ((*r)->result(), WebRequestResult::Success) << (*r)->error();
    }
    EXPECT_EQ(outFile->text(), "1.0.7");
    EXPECT_EQ(builtIn->text(), "9b1c");
    EXPECT_EQ(picture->texture()->width(), 2);

    // In order: a file that does not exist, a folder, an absent entry, a path that climbs out of
    // the assets folder, a package address without "!", a file that is no package, an unsupported
    // scheme and an empty address.
    const std::string failing[] = {
        "file://" + (temp / "out/missing.txt").string(),
        "file://" + temp.path().string(),
        jar + "missing.txt",
        jar + "../manifest.json",
        "jar:file://" + (temp / "base.apk").string() + "/assets/firstVersion.txt",
        "jar:file://" + (temp / "out/version.txt").string() + "!/assets/x",
        "ftp://127.0.0.1/x",
        "",
    };
    for (const auto& url : failing) {
        auto request = WebRequest::get(url);
        request->send();
        // One pump is allowed here, so a failure may be delivered by the driver and does not have
        // to be complete when send() returns.
        WebRequestDriver::instance().pump();
        EXPECT_TRUE(request->isDone()) << url;
        EXPECT_EQ(request->result(), WebRequestResult::ConnectionError) << url;
        EXPECT_FALSE(request->error().empty()) << url;
    }
}

TEST(WebRequestLocalTest, LocalReadCanBeCopiedIntoAFileAndWaitedForOnAnyThread) {
    test::TempFolder temp;
    test::writeFile(temp / "src.bin", test::randomBytes(1000, 2));
    auto copy = WebRequest::get("file://" + (temp / "src.bin").string());
    // The folder "deep" does not exist beforehand, so a local copy creates its target folder just
    // as a download does.
    copy->setDownloadFile(temp / "deep/copy.bin");
    copy->sendAndWait();
    EXPECT_TRUE(copy->isDone());
    EXPECT_EQ(copy->result(), WebRequestResult::Success);
    EXPECT_EQ(test::readFile(temp / "deep/copy.bin"), test::randomBytes(1000, 2));

    auto tooLong = WebRequest::get("file://" + (temp / "src.bin").string());
    // The file has 1000 bytes, one more than allowed. Its size is known before reading, so the
    // error is the one for a declared length, as with a remote body.
    tooLong->setBodyLimit(999);
    tooLong->sendAndWait();
    EXPECT_TRUE(tooLong->isNetworkError());
    EXPECT_EQ(tooLong->error(), "Body too large: 1000 bytes declared, more than 999 bytes");
}

}  // namespace
}  // namespace qelt
