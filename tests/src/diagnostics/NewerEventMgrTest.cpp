/*
 * Checks how NewerEventMgr turns its static fields into a signed form and when it sends one. The
 * fixture runs a loopback HTTP server that records each form and its raw body, and sets WebPost to
 * a function that keeps the request so drain can wait for it. A test sets the fields, calls Send,
 * waits, then reads the recorded data under the mutex. Other cases clear WebPost to use the direct
 * path, or call Flag and FindRegionName without a request.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

#include <openssl/evp.h>

#include "engine/core/Engine.h"
#include "engine/io/WebForm.h"
#include "engine/io/WebRequest.h"
#include "engine/io/WebRequestDriver.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/NewerEventMgr.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestEngine.h"

namespace qelt {
namespace {

// Computes the expected signature independently of the code under test. MD5 gives 16 bytes, and
// %02X pads each to two digits, so 0x0A becomes 0A and the result has 32 characters.
std::string md5Upper(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two hex digits and the terminating null that snprintf writes.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

// An event service on loopback that keeps the forms it receives; events go out through a form post
// bound the way the launcher binds its own.
class NewerEventMgrTest : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override {
        server.http.Post("/event", [this](const httplib::Request& request, httplib::Response& response) {
            // The handler runs on a thread of the server while the test thread reads the same
            // vectors, so both sides take the mutex.
            std::lock_guard lock(mutex);
            forms.push_back(request.params);
            bodies.push_back(request.body);
            response.set_content("{}", "application/json");
        });
        server.start();
        DiagnosticsSettings::eventUrl = server.url("/event");
        DiagnosticsSettings::DefaultLang = "cn";
        DiagnosticsSettings::IsShenHe = false;
        // Keeping the shared pointer holds the request alive until drain has waited for it, and
        // lets a test count how many sends got this far.
        NewerEventMgr::WebPost = [this](const std::string& url, const WebForm& form) {
            requests.push_back(WebRequest::post(url, form));
            requests.back()->send();
        };
    }
    void TearDown() override {
        // The stored function captures this fixture. WebPost is static, so it must be cleared
        // before the fixture is destroyed.
        NewerEventMgr::WebPost = nullptr;
        DiagnosticsSettings::eventUrl.reset();
        DiagnosticsSettings::DefaultLang = "cn";
        DiagnosticsSettings::IsShenHe = false;
        NewerEventMgr::platform.clear();
        NewerEventMgr::did.clear();
        // Requests are let go before the server and the engine are stopped.
        requests.clear();
        server.stop();
        stopEngine();
    }

    // Pumps the requests sent so far to their end.
    void drain() {
        // A failed assertion here returns from drain only; the calling test carries on.
        for (const auto& request : requests)
            ASSERT_TRUE(WebRequestDriver::instance().waitFor(*request, std::chrono::seconds(10)));
    }

    std::mutex mutex;
    std::vector<httplib::Params> forms;
    std::vector<std::string> bodies;
    std::vector<std::shared_ptr<WebRequest>> requests;
    testing::LoopbackServer server;
};

TEST_F(NewerEventMgrTest, AnEventIsASignedFormOfTheStaticFields) {
    // The ampersand checks escaping: unescaped, it would end the value at dev and start another
    // field in the body.
    NewerEventMgr::did = "dev&1";
    NewerEventMgr::platform = "tw";
    const long long before = std::time(nullptr);
    NewerEventMgr::Send(1203);
    drain();

    std::lock_guard lock(mutex);
    ASSERT_EQ(forms.size(), 1u);
    const httplib::Params& form = forms[0];
    // Returns a marker for a missing field, so that absent and empty can be told apart.
    auto value = [&form](const char* name) {
        auto found = form.find(name);
        return found == form.end() ? std::string("<absent>") : found->second;
    };
    EXPECT_EQ(value("event_id"), "1203");
    EXPECT_EQ(value("game"), "qelt");
    EXPECT_EQ(value("platform"), "tw");
    EXPECT_EQ(value("did"), "dev&1");
    EXPECT_EQ(value("server"), "0");
    EXPECT_EQ(value("role_id"), "0");
    EXPECT_EQ(value("account_name"), "") << "empty fields are sent empty";
    EXPECT_EQ(value("time"), value("happend_time"));
    // The time is taken from the form itself, so the signature can be recomputed without guessing
    // which second Send used. It can only be compared with the earlier reading from below.
    const long long t = std::stoll(value("time"));
    EXPECT_GE(t, before);
    EXPECT_EQ(value("flag"), md5Upper(std::to_string(t) + "1.0" + NewerEventMgr::key));
    EXPECT_EQ(value("flag"), NewerEventMgr::Flag(t));

    std::vector<std::string> order;
    // Takes the names from the raw body, because the parsed parameters do not keep the order of
    // sending. Each step reads up to the equals sign, then jumps past the next ampersand or to the
    // end.
    for (std::size_t at = 0; at < bodies[0].size();) {
        std::size_t eq = bodies[0].find('=', at);
        order.push_back(bodies[0].substr(at, eq - at));
        std::size_t amp = bodies[0].find('&', eq);
        at = amp == std::string::npos ? bodies[0].size() : amp + 1;
    }
    EXPECT_EQ(
        order,
        (std::vector<std::string>{
            "game",         "platform", "server",     "time",         "happend_time", "version",  "flag",
            "channel",      "device",   "role_id",    "account_name", "user_ip",      "event_id", "did",
            "game_version", "os",       "os_version", "device_name",  "screen",       "mno",      "nm"}));
}

TEST_F(NewerEventMgrTest, TheSignatureMixesTimeVersionAndKey) {
    // The key is static and later tests use it too, so it is saved here and put back below.
    const std::string savedKey = NewerEventMgr::key;
    NewerEventMgr::key = "0123456789abcdef0123456789abcdef";
    // The time in decimal, the version and the key are joined with no separator: 1700000000 and
    // 1.0 give 17000000001.0, followed by the key.
    EXPECT_EQ(NewerEventMgr::Flag(1700000000), md5Upper("17000000001.00123456789abcdef0123456789abcdef"));
    NewerEventMgr::version = "2.5";
    EXPECT_EQ(NewerEventMgr::Flag(1700000000), md5Upper("17000000002.50123456789abcdef0123456789abcdef"));
    NewerEventMgr::version = "1.0";
    NewerEventMgr::key = savedKey;
    EXPECT_EQ(NewerEventMgr::Flag(5).size(), 32u);
}

TEST_F(NewerEventMgrTest, NoEventsInEnglishBuildsReviewModeOrWithoutAnAddress) {
    struct Case {
        const char* lang;
        bool review;
        bool address;
    };
    for (const Case& c : {Case{"en", false, true}, Case{"cn", true, true}, Case{"cn", false, false}}) {
        DiagnosticsSettings::DefaultLang = c.lang;
        DiagnosticsSettings::IsShenHe = c.review;
        if (!c.address) DiagnosticsSettings::eventUrl = "";
        NewerEventMgr::Send(1);
        // Restored after each case so the next one differs from the defaults only in its own
        // columns.
        DiagnosticsSettings::eventUrl = server.url("/event");
    }
    // The fixture's WebPost records a request as soon as it is called, so there is no need to wait
    // before checking that none was made.
    EXPECT_TRUE(requests.empty());
}

TEST_F(NewerEventMgrTest, WithoutTheLauncherTheFormIsPostedDirectly) {
    NewerEventMgr::WebPost = nullptr;
    NewerEventMgr::Send(7);
    // On this path the test holds no request to wait for, so it pumps until the server has
    // recorded a form, for at most ten seconds.
    ASSERT_TRUE(WebRequestDriver::instance().pumpUntil(
        [this] {
            std::lock_guard lock(mutex);
            return !forms.empty();
        },
        std::chrono::seconds(10)));
    std::lock_guard lock(mutex);
    EXPECT_EQ(forms[0].find("event_id")->second, "7");
}

TEST_F(NewerEventMgrTest, TheRegionIsTheServerListsNameWithoutItsPrefix) {
    struct Case {
        const char* serverlist;
        const char* platform;
    };
    // Directories, the extension and the qelt_ prefix are cut away: C:\lists\qelt_us.txt becomes
    // qelt_us, then us. Slashes and backslashes both separate directories, and a name without the
    // prefix is kept whole.
    for (const Case& c :
         {Case{"http://cdn.example/list/qelt_tw.txt", "tw"}, Case{"qelt_kr.json", "kr"},
          Case{"C:\\lists\\qelt_us.txt", "us"}, Case{"servers", "servers"}, Case{"", "servers"}}) {
        NewerEventMgr::FindRegionName(c.serverlist);
        EXPECT_EQ(NewerEventMgr::platform, c.platform) << c.serverlist;
    }
}

}  // namespace
}  // namespace qelt
