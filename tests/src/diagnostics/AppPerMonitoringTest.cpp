/*
 * Runs the record reporter and its HTTP sender together against two loopback servers, one that
 * stores the posts and one that answers HTTP-DNS lookups. A record is queued by
 * FirstRecordMsg::Error, handed over by Update and posted by AppPerMonitoring; WaitIdle then
 * blocks until the exchange has ended and the results can be read. If the host name doesn't
 * resolve, the sender looks it up over HTTP-DNS, posts through the address found and adds a second
 * record about the failure. The server handlers run on other threads, so what they share with the
 * test is guarded by a mutex. The reporter's state is static and has to be reset around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/io/HostResolver.h"
#include "src/diagnostics/AppPerMonitoring.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/MsgType.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestEngine.h"

namespace qelt {
namespace {

using Form = std::map<std::string, std::string>;

// Undoes form encoding: '+' becomes a space and "%41" the single byte 'A', so a UTF-8 character
// comes back byte by byte. A '%' with fewer than two characters behind it is kept as it stands.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The fields of a form body in the order of the text; names must not repeat.
Form parseForm(const std::string& body, std::vector<std::string>* order = nullptr) {
    Form form;
    std::size_t start = 0;
    // For "&a=1" the first piece is empty and skipped, the second runs from 1 to the end, and
    // start becomes 5, past the size of 4, which ends the loop.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string_view piece(body.data() + start, end - start);
        if (!piece.empty()) {
            std::size_t eq = piece.find('=');
            std::string name(piece.substr(0, eq));
            EXPECT_EQ(form.count(name), 0u) << "field " << name << " twice in " << body;
            // The split is at the first '=', so a later one stays in the value. A piece without
            // '=' is a name with an empty value.
            form[name] = eq == std::string_view::npos ? "" : percentDecode(piece.substr(eq + 1));
            if (order) order->push_back(name);
        }
        start = end + 1;
    }
    return form;
}

// A telemetry service and an HTTP-DNS service on loopback that keep what they receive, and a resolver
// that knows no report host.
class AppPerMonitoringTest : public ::testing::Test, public testing::TestEngine {
protected:
    // One request as the telemetry server saw it. The target is the full URL when the request came
    // as through a proxy, otherwise just the path.
    struct Post {
        std::string target;
        std::string host;
        std::string contentType;
        std::string body;
    };

    void SetUp() override {
        DiagnosticsSettings::IsShowLog = false;
        FirstRecordMsg::ResetState();
        FirstRecordMsg::Platform = {};
        FirstRecordMsg::Sender = nullptr;
        // Replacing the whole instance drops a time or address left by an earlier test. The
        // timeout has to be set after this, or the assignment would undo it.
        AppPerMonitoring::Inst() = AppPerMonitoring();
        AppPerMonitoring::Inst().timeout = 1000;

        telemetry.http.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The lock ends with this block. Held while the handler hangs, it would block
                // received() in the test's thread.
                std::lock_guard lock(mutex);
                posts.push_back({request.target.empty() ? request.path : request.target,
                                 request.get_header_value("Host"), request.get_header_value("Content-Type"),
                                 request.body});
            }
            // The post is already stored here, so one that later times out still counts as
            // received.
            if (hang) telemetry.holdUntilReleased();
            response.set_content("ok", "text/plain");
        });
        telemetry.start();
        dns.http.Get("/d", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            dnsQueries.push_back(request.get_param_value("dn"));
            response.status = dnsStatus;
            response.set_content(dnsAnswer, "text/plain");
        });
        dns.start();

        DiagnosticsSettings::apmHost = "apm.example.test";
        DiagnosticsSettings::apmDnsIp = dns.url("/");
        // Posts through an address from HTTP-DNS go to this port, so a loopback answer leads back
        // to the telemetry server. TearDown puts 80 back.
        AppPerMonitoring::ProxyPort = telemetry.port;
        // Update hands nothing over before Init, so the tests depend on this call.
        FirstRecordMsg::Init();
    }

    void TearDown() override {
        // A handler may still be held. It is released first, so that the sender can become idle
        // and the server can stop.
        telemetry.release = true;
        // The sender must be done before the static state is reset, or a late result could reach
        // the state of the next test.
        EXPECT_TRUE(AppPerMonitoring::WaitIdle());
        telemetry.stop();
        dns.stop();
        FirstRecordMsg::ResetState();
        DiagnosticsSettings::apmHost.clear();
        DiagnosticsSettings::apmDnsIp.reset();
        DiagnosticsSettings::IsShowLog = true;
        AppPerMonitoring::ProxyPort = 80;
        stopEngine();
    }

    // Queues one record and lets the sender post it, to its end.
    void sendRecord(const std::string& text, int code = MsgType::DownLoadNetFileFail) {
        // The last argument lets a text be queued again although it was reported before.
        FirstRecordMsg::Error(text, code, true);
        FirstRecordMsg::Update();
        // The wait covers the lookup and the follow-up post too, so a test may count the posts
        // right after this.
        ASSERT_TRUE(AppPerMonitoring::WaitIdle());
    }

    // Returns a copy made under the lock, which the caller can read without holding it.
    std::vector<Post> received() {
        std::lock_guard lock(mutex);
        return posts;
    }
    std::string dumpLogs() {
        std::string all;
        for (const auto& [t, m] : logLines()) all += m + "\n";
        return all;
    }

    // Guards posts, dnsQueries, dnsAnswer and dnsStatus, which the server threads use. The flag
    // hang is read outside the lock and is atomic for that reason.
    std::mutex mutex;
    std::vector<Post> posts;
    std::vector<std::string> dnsQueries;
    std::string dnsAnswer = "127.0.0.1;127.0.0.2";
    int dnsStatus = 200;
    std::atomic<bool> hang{false};
    // Knows no names, so a report to a named host fails to resolve and takes the HTTP-DNS path.
    ScopedHostResolver resolver{std::make_shared<StaticHostResolver>()};
    testing::LoopbackServer telemetry;
    testing::LoopbackServer dns;
};

TEST_F(AppPerMonitoringTest, ARecordIsPostedAsAnEncodedFormInTheFieldOrder) {
    FirstRecordMsg::Record_Url = telemetry.url("/api/apm/a0c2e4b6d8f1a3c50");
    FirstRecordMsg::roleName = "勇者";
    FirstRecordMsg::longRoleId = "900001";
    FirstRecordMsg::suid = "42";
    FirstRecordMsg::geo = "tw";
    // The text holds '&', '=', '?', '%' and spaces, which would split or change the form if they
    // were sent unencoded.
    const std::string trace = "at Load(path=a&b) in http://cdn/x?v=1&t=2 100%";
    sendRecord(trace);

    std::vector<Post> got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].target, "/api/apm/a0c2e4b6d8f1a3c50");
    EXPECT_EQ(got[0].contentType, "application/x-www-form-urlencoded");
    // The body starts with a separator; parseForm skips the empty piece in front of it.
    ASSERT_EQ(got[0].body.front(), '&');
    std::vector<std::string> order;
    Form form = parseForm(got[0].body, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"server_id", "uid", "log_time", "code", "code_msg", "did",
                                               "device", "device_name", "game_version", "os", "os_version",
                                               "Mno", "Nm", "channel", "geo"}));
    // The message is role name, role id and text, joined by ":::".
    EXPECT_EQ(form["code_msg"], "勇者:::900001:::" + trace) << "the text survives the form whole";
    EXPECT_EQ(form["code"], "1002");
    EXPECT_EQ(form["uid"], "42");
    EXPECT_EQ(form["device"], "android");
    EXPECT_EQ(form["geo"], "tw");
    EXPECT_NEAR(std::stod(form["log_time"]), static_cast<double>(std::time(nullptr)), 60.0);
    EXPECT_FALSE(FirstRecordMsg::isSending());
}

TEST_F(AppPerMonitoringTest, OneRecordIsInFlightAtATime) {
    FirstRecordMsg::Record_Url = telemetry.url("/api/apm/a0c2e4b6d8f1a3c50");
    // The longer timeout keeps the first post pending through the twenty frames below; a timeout
    // would free the sender and let the second record go.
    AppPerMonitoring::Inst().timeout = 10000;
    hang = true;
    FirstRecordMsg::Error("first", MsgType::SocketConnectException, false);
    FirstRecordMsg::Error("second", MsgType::SocketReceiveException, false);
    FirstRecordMsg::Update();
    EXPECT_TRUE(FirstRecordMsg::isSending());
    for (int frame = 0; frame < 20; ++frame) FirstRecordMsg::Update();
    EXPECT_EQ(FirstRecordMsg::msgCacheList().size(), 1u) << "the second waits for the first post";

    // Cleared before the release, so that the second post is answered at once.
    hang = false;
    telemetry.release = true;
    ASSERT_TRUE(AppPerMonitoring::WaitIdle());
    EXPECT_FALSE(FirstRecordMsg::isSending());
    FirstRecordMsg::Update();
    ASSERT_TRUE(AppPerMonitoring::WaitIdle());
    std::vector<Post> got = received();
    ASSERT_EQ(got.size(), 2u);
    // With no role set, both prefixes are empty and only their separators remain in front of the
    // text.
    EXPECT_EQ(parseForm(got[1].body)["code_msg"],
              ":::"
              ":::second");
}

TEST_F(AppPerMonitoringTest, TheTimeIsStampedOnceForTheProcess) {
    AppPerMonitoring& apm = AppPerMonitoring::Inst();
    // Zero stands for a time not yet stamped; the next PostUri fills it in.
    apm.log_time = 0;
    apm.PostUri();
    const int first = apm.log_time;
    EXPECT_GT(first, 0);
    apm.log_time = first - 60;  // as if the first record had gone out a minute ago
    // Moving the time back a minute tells a kept value from a new stamp, which could otherwise
    // fall in the same second and look the same.
    EXPECT_EQ(parseForm(apm.PostUri())["log_time"], std::to_string(first - 60));
    EXPECT_EQ(apm.log_time, first - 60);
}

TEST_F(AppPerMonitoringTest, AnUnresolvableHostIsReachedThroughTheHttpDnsAddressAndTheFailureReported) {
    // The language is needed only while the address is built. It is static, so it is set back at
    // once.
    DiagnosticsSettings::DefaultLang = "tw";
    FirstRecordMsg::SetRecordUrl();
    DiagnosticsSettings::DefaultLang = "cn";
    ASSERT_EQ(FirstRecordMsg::Record_Url, "http://apm.example.test/api/apm/b1d3f5a7c9e2b4d61");
    sendRecord("socket & reset", MsgType::SocketReceiveException);

    {
        std::lock_guard lock(mutex);
        // One lookup serves both posts: the follow-up reuses the address already found.
        EXPECT_EQ(dnsQueries, std::vector<std::string>{"apm.example.test"});
    }
    std::vector<Post> got = received();
    ASSERT_EQ(got.size(), 2u);
    // The connection goes to a bare address, so the host name has to travel in the full URL of the
    // request line and in the Host header.
    for (const Post& post : got) {
        EXPECT_EQ(post.target, "http://apm.example.test/api/apm/b1d3f5a7c9e2b4d61")
            << "sent through the proxy";
        EXPECT_EQ(post.host, "apm.example.test");
    }
    Form record = parseForm(got[0].body);
    Form followUp = parseForm(got[1].body);
    EXPECT_EQ(record["code"], "4002");
    EXPECT_EQ(record["code_msg"],
              ":::"
              ":::socket & reset");
    EXPECT_EQ(followUp["code"], "7001");
    // Of the two addresses in the answer, the first is the one used and reported.
    EXPECT_EQ(followUp["code_msg"],
              "ip:'127.0.0.1',status:'NameResolutionFailure',msg:'Cannot resolve destination host'");
    // The same time and device id tie the follow-up to the record it belongs to.
    EXPECT_EQ(followUp["log_time"], record["log_time"]);
    EXPECT_EQ(followUp["did"], record["did"]);
    EXPECT_TRUE(logged(LogType::Exception, "NameResolutionFailure"));
    EXPECT_FALSE(FirstRecordMsg::isSending());
}

TEST_F(AppPerMonitoringTest, WithoutAUsableAddressTheRecordIsDroppedAndTheSenderFreed) {
    struct Case {
        const char* what;
        std::optional<std::string> dnsBase;  // none: the test's service
        std::string answer;
        int status;
        bool asked;
    };
    testing::LoopbackPeer refusing(testing::LoopbackPeer::Mode::Refusing);
    // "service error" carries a good address, but the status 500 makes it unusable. In "address
    // only in the second piece" the part before ';' decides, and it is no address.
    const Case cases[] = {
        {"no HTTP-DNS service", std::string(), "", 200, false},
        {"garbage", std::nullopt, "<html>502 Bad Gateway</html>", 200, true},
        {"empty answer", std::nullopt, "", 200, true},
        {"address only in the second piece", std::nullopt, "none;127.0.0.1", 200, true},
        {"out-of-range octets", std::nullopt, "999.888.777.666", 200, true},
        {"service error", std::nullopt, "127.0.0.1", 500, true},
        {"service down", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/", "", 200, false},
    };
    FirstRecordMsg::Record_Url = "http://apm.example.test/api/apm/a0c2e4b6d8f1a3c50";
    for (const Case& c : cases) {
        {
            std::lock_guard lock(mutex);
            dnsQueries.clear();
            dnsAnswer = c.answer;
            dnsStatus = c.status;
        }
        // An empty string means that no service is set, while an absent value means the test's own
        // server.
        DiagnosticsSettings::apmDnsIp = c.dnsBase ? *c.dnsBase : dns.url("/");
        sendRecord(c.what);
        // The posts are not cleared between cases, so this also covers the cases before.
        EXPECT_TRUE(received().empty()) << c.what;
        EXPECT_FALSE(FirstRecordMsg::isSending()) << c.what;
        std::lock_guard lock(mutex);
        EXPECT_EQ(dnsQueries.size(), c.asked ? 1u : 0u) << c.what;
    }
    EXPECT_TRUE(logged(LogType::Exception,
                       "[AppPerMonitoring] http://apm.example.test/api/apm/a0c2e4b6d8f1a3c50: "
                       "NameResolutionFailure"));
    EXPECT_TRUE(logged(LogType::Exception, "HTTP-DNS"));
}

TEST_F(AppPerMonitoringTest, AServiceThatHangsOrResetsEndsInALineAndAFreeSender) {
    testing::LoopbackPeer resetting(testing::LoopbackPeer::Mode::Resetting);
    FirstRecordMsg::Record_Url = "http://127.0.0.1:" + std::to_string(resetting.port()) + "/api/apm/x";
    sendRecord("reset");
    EXPECT_FALSE(FirstRecordMsg::isSending());
    // Whether the reset meets the connection or the reply depends on timing; either way it is reported.
    EXPECT_TRUE(logged(LogType::Exception, FirstRecordMsg::Record_Url + ": ")) << dumpLogs();

    hang = true;
    FirstRecordMsg::Record_Url = telemetry.url("/api/apm/x");
    // The server keeps this post without answering, so the sender's own timeout has to end it.
    sendRecord("hang");
    EXPECT_FALSE(FirstRecordMsg::isSending());
    EXPECT_TRUE(logged(LogType::Exception, "Timeout"));

    hang = false;
    telemetry.release = true;
    FirstRecordMsg::Error("after", MsgType::TestMsg, false);
    FirstRecordMsg::Update();
    ASSERT_TRUE(AppPerMonitoring::WaitIdle());
    // The reset record went to the other peer. The two counted here are "hang", stored before its
    // handler waited, and "after".
    EXPECT_EQ(received().size(), 2u) << "the queue goes on after both failures";
}

TEST_F(AppPerMonitoringTest, TheHttpDnsAnswerGivesTheFirstPiecesAddress) {
    struct Case {
        const char* answer;
        const char* ip;
    };
    // "0" is the result for no usable address. Only the text before the first ';' counts, so an
    // empty first piece gives "0" even when a good address follows it; a line end after the
    // address does no harm.
    for (const Case& c : {Case{"1.2.3.4;5.6.7.8,600", "1.2.3.4"}, Case{"10.0.0.255\n", "10.0.0.255"},
                          Case{"250.251.252.253", "250.251.252.253"}, Case{"", "0"}, Case{";1.2.3.4", "0"},
                          Case{"1.2.3", "0"}, Case{"a.b.c.d", "0"}, Case{"\xff\xfe", "0"}}) {
        EXPECT_EQ(AppPerMonitoring::ParseDnsAnswer(c.answer), c.ip) << c.answer;
    }
}

TEST_F(AppPerMonitoringTest, AFollowUpNeedsAFollowUpCode) {
    AppPerMonitoring& apm = AppPerMonitoring::Inst();
    apm.apiUrl = "http://apm.example.test/api/apm/x";
    // FirstRecordMsg fills this with ApmDnsFail. With 0 there is no code to report under, and
    // PostApmFail sends nothing.
    apm.f_code = 0;
    apm.PostApmFail("&code=1&code_msg=x", "127.0.0.1", "err");
    EXPECT_TRUE(received().empty());
}

}  // namespace
}  // namespace qelt
