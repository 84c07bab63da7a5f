/*
 * Exercises how the invoker pairs SDK requests with their answers. A request with a callback goes
 * out with a generated id, the callback waits under that id, and an answer handed to
 * onCallbackDefault finds it through the same id. The tests cover when a waiting callback is
 * dropped, kept or replaced, what malformed answers do, and what the two observers see. Answers
 * are fed in by hand as JSON text, so no frame has to pass.
 */
#include <chrono>
#include <regex>

#include "src/platform/sdk/VeySDKClient.h"
#include "tests/src/platform/PlatformTestSupport.h"

namespace qelt::test {
namespace {

// What one callback saw.
struct Answer {
    int code = 0;
    std::string msg;
    Value data;
};

class VeyInvokerTest : public PlatformTest {
protected:
    VeyInvoker& invoker() { return VeySDKApi::invoker(); }

    // Registers a callback for api and returns the id the request carried.
    std::string request(const std::string& api, std::vector<Answer>& answers,
                        std::shared_ptr<VeyParam> param = nullptr) {
        // The lambda holds answers by reference, so the caller's vector must live as long as the
        // callback can still be called.
        invoker().invoke(api, std::move(param), [&answers](int code, std::string msg, Value data) {
            answers.push_back({code, msg, data});
        });
        // The id is read back from the newest request the native side received, so nothing else
        // may be sent between the invoke and this line.
        return lastRequest().second["_id_"].get<std::string>();
    }
};

TEST_F(VeyInvokerTest, EveryCallbackRequestCarriesAFreshTimeAndRandomId) {
    std::vector<Answer> answers;
    const std::string first = request("share", answers);
    const std::string second = request("share", answers);
    EXPECT_NE(first, second);
    // An id is a tick count, an underscore and a seven-digit number that starts with 1, as in
    // 638000000000000000_1234567.
    EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d+_1\d{6})"))) << first;
    EXPECT_TRUE(invoker().isPending(first));
    EXPECT_TRUE(invoker().isPending(second));

    // The tick count is in 100 ns units from 0001-01-01.
    const long long ticks = std::stoll(first.substr(0, first.find('_')));
    // 621355968000000000 is the tick count of 1970-01-01, where the system clock starts.
    // Nanoseconds since then divided by 100 give the same unit, and the allowed gap of 600000000
    // ticks is 60 seconds.
    const long long now = 621355968000000000LL + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                         .count() /
                                                     100;
    EXPECT_LT(std::llabs(now - ticks), 600000000LL) << "within a minute of now";

    invoker().invoke("getDeviceInfo", nullptr, nullptr);
    EXPECT_FALSE(lastRequest().second.contains("_id_")) << "no callback, no id";
    // Still the two share requests: a call without a callback leaves nothing waiting.
    EXPECT_EQ(invoker().pendingCount(), 2u);
}

TEST_F(VeyInvokerTest, AnswersCallTheirCallbackAndKeepItOnlyWhenAsked) {
    struct Case {
        const char* keep;  // JSON of the "_keep_" member, or null for none
        bool kept;
    };
    // A JSON true and the texts "true" and "True" keep the callback. "false", other text such as
    // "yes" and a missing member let it go after one answer.
    for (const Case& c : {Case{R"("true")", true}, Case{R"("True")", true}, Case{"true", true},
                          Case{R"("false")", false}, Case{R"("yes")", false}, Case{nullptr, false}}) {
        std::vector<Answer> answers;
        const std::string id = request("login", answers);
        std::string answer =
            R"({"_id_":")" + id + R"(","_api_":"login","code":1,"msg":"ok","data":{"uid":"42"})";
        // The object is left open above so that this member can be appended. In the null case the
        // member is absent, not sent as a JSON null.
        if (c.keep) answer += std::string(R"(,"_keep_":)") + c.keep;
        answer += "}";
        invoker().onCallbackDefault(answer);
        ASSERT_EQ(answers.size(), 1u) << answer;
        EXPECT_EQ(answers[0].code, 1);
        EXPECT_EQ(answers[0].msg, "ok");
        EXPECT_EQ(answers[0].data, Value(R"({"uid":"42"})"));
        EXPECT_EQ(invoker().isPending(id), c.kept) << answer;
        invoker().onCallbackDefault(answer);
        EXPECT_EQ(answers.size(), c.kept ? 2u : 1u) << "a second answer reaches only a kept callback";
        // A kept callback would otherwise stay pending into the next round while it refers to this
        // round's answers, which end with the loop body.
        invoker().clearPending();
    }
}

TEST_F(VeyInvokerTest, ASetCallbackApiKeepsOnlyItsNewestRegistration) {
    std::vector<Answer> first, second, other;
    // API names are matched without regard to case: the request in capitals replaces the first
    // one, and the lookup in lower case finds a single id. The pay API is a different name and
    // keeps its own registration.
    request("setCallbackLogin", first);
    request("SETCALLBACKLOGIN", second);
    request("setCallbackPay", other);
    EXPECT_EQ(invoker().pendingIds("setcallbacklogin").size(), 1u);
    EXPECT_EQ(invoker().pendingIds("setCallbackPay").size(), 1u);

    // A request that asks to be kept replaces earlier ones of its API too.
    std::vector<Answer> a, b;
    // This request doesn't ask to be kept, yet it gives way to the later one that does. Afterwards
    // the id of the request made with b is the one left.
    request("watchLocation", a);
    auto keep = std::make_shared<VeyParam>();
    keep->put("_keep_", Value(true));
    const std::string kept = request("watchLocation", b, keep);
    EXPECT_EQ(invoker().pendingIds("watchLocation"), std::vector<std::string>{kept});
}

TEST_F(VeyInvokerTest, BadAnswersCallNothingAndBreakNothing) {
    std::vector<Answer> answers;
    const std::string id = request("login", answers);
    // In order: empty text, no JSON, an array, a bare string, an object without an id, an id that
    // no callback waits for, and a cut-off object that names the pending id. The last shows that
    // an answer which can't be parsed doesn't use up its callback.
    for (const std::string& bad :
         {std::string(), std::string("not json"), std::string("[1,2]"), std::string("\"text\""),
          std::string(R"({"code":1})"), std::string(R"({"_id_":"1_1000000","code":1})"),
          std::string(R"({"_id_":)") + "\"" + id}) {
        invoker().onCallbackDefault(bad);
    }
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(invoker().isPending(id));
    EXPECT_TRUE(logged(LogType::Error, "[VeySDK] an answer that is not a JSON object is ignored: not json"));
}

TEST_F(VeyInvokerTest, AnswersWithMissingOrWronglyKindedMembersStillReachTheCallback) {
    struct Case {
        const char* members;
        int code;
        const char* msg;
        Value data;
    };
    // A code given as the text "1" is read as 1, and 1.9 is cut to 1; text that is no number and a
    // value beyond 32 bits give 0. A numeric msg becomes its text and a missing one is empty. A
    // null data equals a missing one, while arrays and plain text are passed on.
    const Case cases[] = {
        {"", 0, "", Value()},
        {R"(,"code":"1","msg":7)", 1, "7", Value()},
        {R"(,"code":1.9,"data":null)", 1, "", Value()},
        {R"(,"code":"x","data":[1,"a"])", 0, "", Value(R"([1,"a"])")},
        {R"(,"code":99999999999,"data":"plain")", 0, "", Value("plain")},
    };
    for (const Case& c : cases) {
        std::vector<Answer> answers;
        const std::string id = request("login", answers);
        // Each non-empty members text brings its own leading comma, so the empty case still forms
        // valid JSON with just the id.
        invoker().onCallbackDefault(R"({"_id_":")" + id + "\"" + c.members + "}");
        ASSERT_EQ(answers.size(), 1u) << c.members;
        EXPECT_EQ(answers[0].code, c.code) << c.members;
        EXPECT_EQ(answers[0].msg, c.msg) << c.members;
        EXPECT_EQ(answers[0].data, c.data) << c.members;
    }
}

TEST_F(VeyInvokerTest, ObserversSeeEveryRequestAndAnswer) {
    std::vector<std::string> seen;
    invoker().requestObserver = [&](const std::string& api, const std::shared_ptr<VeyParam>& param) {
        seen.push_back("request " + api + (param ? " " + param->toJson() : ""));
    };
    invoker().answerObserver = [&](const std::string& api, int code, const std::string& msg,
                                   const Value& data) {
        seen.push_back("answer " + api + " " + std::to_string(code) + " " + msg + " " + data.toString());
    };
    // The request observer runs even for the empty name, though nothing is sent. That is why seen
    // ends with three entries: this call, the login request and its answer.
    EXPECT_TRUE(invoker().invoke("", nullptr, nullptr).isNull());
    EXPECT_TRUE(native->sdk().requests().empty()) << "an empty API name sends nothing";

    std::vector<Answer> answers;
    const std::string id = request("login", answers);
    invoker().onCallbackDefault(R"({"_id_":")" + id + R"(","_api_":"login","code":-2,"msg":"cancel"})");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "request ");
    // No parameter text follows the name: the observer gets the null param the caller passed,
    // although the request that was sent carries an id.
    EXPECT_EQ(seen[1], "request login");
    // Only the start is compared, which leaves open how missing data is written as text.
    EXPECT_EQ(seen[2].rfind("answer login -2 cancel", 0), 0u) << seen[2];
}

TEST_F(VeyInvokerTest, WithoutTheNativeSdkCallsAreLoggedAndGiveNone) {
    // From here no native side exists. Calls then give a null Value or false and log the failure;
    // they don't throw.
    AndroidNativeSide::uninstall();
    EXPECT_TRUE(VeySDKApi::invoke("getPlatformInfo").isNull());
    EXPECT_FALSE(VeySDKApi::isSupport("toast"));
    EXPECT_TRUE(logged(LogType::Error, "[VeySDK] getPlatformInfo failed: java.lang.ClassNotFoundException: " +
                                           std::string(VeySDKClient::BridgeClassName)));
    native = &AndroidNativeSide::install();
    EXPECT_TRUE(VeySDKApi::invoke("getPlatformInfo").isText())
        << "a native side that comes up later is found";
}

}  // namespace
}  // namespace qelt::test
