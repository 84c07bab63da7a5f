/*
 * Drives the push proxy mostly from Lua and checks both ends: what the substitute plug-in was
 * called with, and what the script's callbacks received. A call with callbacks stores them in the
 * proxy's map under a counter value and passes the object name and that index to the plug-in. The
 * answer comes back on a later frame as text starting with the index, which finds the callbacks
 * and removes them. Receiver events take a separate path, as JSON with a type and data. Tests
 * therefore run a frame between a call and the check of its answer.
 */
#include "engine/android/PushPlugin.h"
#include "engine/core/GameObject.h"
#include "lua/LuaEnv.h"
#include "src/platform/push/PushRecordJson.h"
#include "src/platform/push/TPNSProxy.h"
#include "src/platform/push/XGPushRegisterResult.h"
#include "tests/src/platform/PlatformTestSupport.h"

namespace qelt::test {
namespace {

// Scripts use push through the proxy; the substitute plug-in answers as the device's would.
class PushTest : public PlatformTest {
protected:
    // The base class has already installed a side without push keys; this one replaces it, since
    // registration fails unless both the access id and the key are set.
    void SetUp() override {
        PlatformTest::SetUp();
        AndroidDeviceProfile profile = AndroidDeviceProfile::defaults();
        profile.pushAccessId = 1500000001;
        profile.pushAccessKey = "A1B2C3D4E5";
        native = &AndroidNativeSide::install(profile);
    }
    // The proxy can still hold script callbacks, so it is destroyed while the engine is running
    // and before env, a member, goes away. A test that never touched the proxy has no such object,
    // hence the check.
    void TearDown() override {
        if (GameObject* object = GameObject::find(TPNSProxy::ObjectName)) destroyImmediate(object);
        PlatformTest::TearDown();
    }

    // Goes through native on each call, so it follows a test that installs another side.
    PushPlugin& plugin() { return native->push(); }

    // The arguments of every call of that plug-in method, as the plug-in prints them.
    std::vector<std::string> callsOf(std::string_view method) {
        // Calls are kept in the order they were made, so back() of the result is the latest one.
        std::vector<std::string> args;
        for (const auto& [name, printed] : plugin().calls())
            if (name == method) args.push_back(printed);
        return args;
    }

    lua::LuaEnv env;
};

TEST_F(PushTest, RegistrationAnswersTheSuccessCallbackWithTheTokenAFrameLater) {
    env.doString(R"(
        proxy = TPNSProxy.Instance
        proxy:RegisterPush(function(token) answer = 'ok:' .. token end,
                           function(code, msg) answer = 'fail:' .. code end)
        pendingBefore = proxy.PendingCount
    )");
    EXPECT_EQ(env.get<int>("pendingBefore"), 1);
    // The two arguments tell the plug-in where to answer: the scene object's name and the index of
    // the stored callbacks, sent as text.
    EXPECT_EQ(callsOf("registerPush"), std::vector<std::string>{"\"TPNSProxy\", \"1\""});
    EXPECT_TRUE(env.evaluate<bool>("return answer == nil"));
    frame();
    EXPECT_EQ(env.get<std::string>("answer"), "ok:" + plugin().token());
    EXPECT_FALSE(plugin().token().empty());
    EXPECT_EQ(env.evaluate<std::string>("return proxy:GetToken()"), plugin().token());
    EXPECT_EQ(env.evaluate<int>("return proxy.PendingCount"), 0);

    // Without callbacks both places are none and nothing waits for an answer.
    env.doString("proxy:RegisterPush() proxy:Unregister(nil, nil)");
    EXPECT_EQ(callsOf("registerPush").back(), "null, null");
    EXPECT_EQ(callsOf("unregister").back(), "null, null");
    // The counter still stands at 1 from the first registration: calls without callbacks take no
    // index.
    EXPECT_EQ(env.evaluate<int>("return proxy.m_CbIdx"), 1);
    EXPECT_EQ(env.evaluate<int>("return proxy.PendingCount"), 0);
}

// In the script, note() returns a success and a failure function, and as the last argument of a
// call both are passed on. The four calls take the indices 1 to 4, so each outcome can be traced
// to its own pair.
TEST_F(PushTest, FailuresReachTheCallbackOfTheirOwnOperation) {
    env.doString(R"(
        seen = {}
        local proxy = TPNSProxy.Instance
        local function note(name)
            return function(a) seen[#seen + 1] = name .. ' ok ' .. tostring(a) end,
                   function(code, msg) seen[#seen + 1] = name .. ' fail ' .. code .. ' ' .. msg end
        end
        proxy:BindAccount('hero', note('bind'))
        proxy:RegisterPush(note('register'))
        proxy:SetTag('has space', note('tag'))
        proxy:AddTags('op', {'vip', 'cn'}, note('tags'))
    )");
    frame();
    // The plug-in answers in order: the bind came before the registration, the tag is not valid.
    std::vector<std::string> expected = {
        "bind fail " + std::to_string(PushPlugin::ErrorNotRegistered) +
            " the device is not registered for push",
        "register ok " + plugin().token(),
        "tag fail " + std::to_string(PushPlugin::ErrorInvalidArgument) + " invalid tag \"has space\"",
        "tags ok vip cn"};
    // Lua tables count from 1, the vector from 0.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(env.evaluate<std::string>("return seen[" + std::to_string(i + 1) + "]"), expected[i]);
    // The set is sorted, so it reads cn, vip, while the success answer above keeps the order the
    // script gave.
    EXPECT_EQ(plugin().tags(), (std::set<std::string>{"cn", "vip"}));
    EXPECT_EQ(callsOf("addTags").back(), R"("op", "["vip","cn"]", "TPNSProxy", "4")");
}

// Feeds answers to the proxy by hand. The expected form is index#text for a success and
// index#code#message for a failure.
TEST_F(PushTest, AnswerTextsAreCutAtTheirMarksAndUnknownOnesIgnored) {
    env.doString(R"(
        proxy = TPNSProxy.Instance
        for i = 1, 3 do
            proxy:DelAllAccount(function(r) got = 'ok ' .. i .. ' ' .. r end,
                                function(code, msg) got = 'fail ' .. i .. ' ' .. code .. ' ' .. msg end)
        end
    )");
    TPNSProxy* proxy = TPNSProxy::Instance();
    // The plug-in's own answers (not registered yet) come a frame later; take them in hand first.
    proxy->m_callbackMap.erase("1");
    proxy->m_callbackMap.erase("2");
    // The first mark ends the index 3 and the second ends the code 10; the rest is the message, so
    // its own # survives.
    proxy->CommonFailCallback("3#10#quota reached#again");
    EXPECT_EQ(env.get<std::string>("got"), "fail 3 10 quota reached#again");
    EXPECT_EQ(proxy->m_callbackMap.count("3"), 0u);

    env.doString(
        "got = nil proxy:SetTag('a', function(r) got = 'ok ' .. r end, function() got = 'failed' end)");
    // Three calls came before this one, so the index is 4, but reading the counter keeps the test
    // independent of that.
    std::string index = std::to_string(proxy->m_CbIdx);
    proxy->CommonSucCallback(index);       // no mark: nothing happens
    proxy->CommonSucCallback("99#stray");  // not in the map
    EXPECT_TRUE(env.evaluate<bool>("return got == nil"));
    // Neither text above settled the operation, so its callbacks are still waiting.
    EXPECT_EQ(proxy->m_callbackMap.count(index), 1u);
    proxy->CommonFailCallback(index + "#no code");  // cannot be split: rejected with a line
    EXPECT_TRUE(env.evaluate<bool>("return got == nil"));
    EXPECT_TRUE(logged(LogType::Error, "a failure answer without a code and a message is rejected"));
    // The rejected answer still uses up the entry, although neither callback ran.
    EXPECT_EQ(proxy->m_callbackMap.count(index), 0u);
    frame();  // the plug-in's answers for indices already settled find nothing
    EXPECT_TRUE(env.evaluate<bool>("return got == nil"));
}

TEST_F(PushTest, AReceiverEventIsAskedForOnceAndItsEventsReachTheLatestHandler) {
    env.doString(R"(
        local receiver = TPNSProxy.Instance.Receiver
        receiver.OnTextMessage = function(m) first = m.Title end
        receiver.OnTextMessage = function(m) text = m.Title .. '|' .. m.Content .. '|' .. m.CustomContent end
        receiver.OnRegisterResult = function(r) registered = r.Code .. ' ' .. r.AccessId .. ' ' .. r.Token end
    )");
    // OnTextMessage was assigned twice, yet the plug-in was asked for that event once; the second
    // assignment just replaces the handler.
    EXPECT_EQ(
        callsOf("registerReceiverCallback"),
        (std::vector<std::string>{R"("onTextMessage", "TPNSProxy")", R"("onRegisterResult", "TPNSProxy")"}));

    // A push that arrives before the registration waits for it.
    plugin().push(
        R"({"Type": "onTextMessage", "Data": {"Title": "活动", "Content": "双倍经验！", "CustomContent": "{\"k\":1}"}})");
    frame();
    // A frame alone does not release the event: the device is not registered yet, so the plug-in
    // keeps it.
    EXPECT_TRUE(env.evaluate<bool>("return text == nil"));
    env.doString("TPNSProxy.Instance:RegisterPush()");
    frame();
    EXPECT_EQ(env.get<std::string>("registered"), "0 1500000001 " + plugin().token());
    // CustomContent is JSON inside a JSON string; it reaches the script unescaped but still as
    // text, not as a table.
    EXPECT_EQ(env.get<std::string>("text"), "活动|双倍经验！|{\"k\":1}");
    EXPECT_TRUE(env.evaluate<bool>("return first == nil"));
    EXPECT_EQ(plugin().pendingEvents(), 0u);

    // Other event types, and texts that are not events, are ignored.
    TPNSProxy::Instance()->OnReceiverCallback(R"({"Type": "onSomethingElse", "Data": "{}"})");
    TPNSProxy::Instance()->OnReceiverCallback("not json");
    EXPECT_TRUE(logged(LogType::Error, "a push event that is not JSON is ignored"));
}

TEST_F(PushTest, FlagsCrossAsTheirOwnKindsAndLocalNotificationsAreShown) {
    env.doString(R"(
        local proxy = TPNSProxy.Instance
        proxy:EnableOtherPush(false)
        proxy:EnableDebug(false)
        proxy:EnableDebug(true)
        proxy:SetAccessId(1500000002)
        proxy:SetAccessKey('secret-key')
        proxy.Receiver.OnNotificationShowedResult = function(r) shown = r.NotifactionId .. ' ' .. r.Title end
        proxy:AddLocalNotification(1, 'Energy', 'Your energy is full', '20240501', '09', '30', 'MainActivity')
    )");
    // The two switches cross differently: enableOtherPush gets the quoted word "false", while
    // enableDebug gets the bare integers 0 and 1.
    EXPECT_EQ(callsOf("enableOtherPush"), std::vector<std::string>{"\"false\""});
    EXPECT_EQ(callsOf("enableDebug"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(callsOf("setAccessId"), std::vector<std::string>{"1500000002"});
    // The access key is a secret: the plug-in keeps no clear copy of it in its record of calls.
    EXPECT_EQ(callsOf("setAccessKey"), std::vector<std::string>{"***"});

    EXPECT_TRUE(logged(LogType::Log, "notification #1 Energy: Your energy is full (20240501 09:30)"));
    frame();
    // The script never registers for push, yet this event arrives: one raised by a local
    // notification does not wait for registration as a pushed one does.
    EXPECT_EQ(env.get<std::string>("shown"), "1 Energy");
}

TEST_F(PushTest, ALocalMessageTravelsAsTheJsonOfItsFields) {
    env.doString(R"(
        TPNSProxy.Instance:AddLocalNotification(1, 'T', 'C', '20240501', '09', '30', 'Main')
        local msg = XGLocalMessage()
        msg.title = 'own'
        msg.busiMsgId = 9007199254740993
        TPNSProxy.Instance:AddLocalNotification(msg)
    )");
    std::vector<std::string> sent = callsOf("addLocalNotification");
    // Must stop the test on a mismatch, because both entries are indexed below.
    ASSERT_EQ(sent.size(), 2u);
    // The plug-in prints a text argument between quotes without escaping the inner ones, so
    // cutting off the first and last character gives back parseable JSON.
    auto unquote = [](const std::string& printed) { return printed.substr(1, printed.size() - 2); };
    nlohmann::json first = nlohmann::json::parse(unquote(sent[0]));
    EXPECT_EQ(first["type"], 1);
    EXPECT_EQ(first["min"], "30");
    EXPECT_EQ(first["activity"], "Main");
    // The long form of the call sets action_type to 1; the message built by the script below keeps
    // the record's default of 0.
    EXPECT_EQ(first["action_type"], 1);
    EXPECT_EQ(first["customContent"], "");
    // All fields are written, including those the call did not set, so adding or removing a field
    // of the message changes this count.
    EXPECT_EQ(first.size(), 27u);
    nlohmann::json second = nlohmann::json::parse(unquote(sent[1]));
    EXPECT_EQ(second["title"], "own");
    // This is 2^53 + 1, which a double cannot hold. Passing through one anywhere on the way would
    // give 9007199254740992.
    EXPECT_EQ(second["busiMsgId"].get<std::int64_t>(), 9007199254740993);
    EXPECT_EQ(second["action_type"], 0);
}

TEST_F(PushTest, RecordsReadTheirMembersAndKeepDefaultsForMissingOrMismatchedOnes) {
    auto result = XGPushRegisterResult{};
    result.AccessId = 1500000001;
    result.TicketType = 3;
    result.Token = "tok";
    std::string json = PushRecordJson::ToJson(result);
    // Compared as text, so the order of the members is checked too, and fields left at their
    // defaults must still be written.
    EXPECT_EQ(json, R"({"Code":0,"AccessId":1500000001,"Account":"","DeviceId":"","OtherPushToken":"",)"
                    R"("PushChannel":0,"Ticket":"","TicketType":3,"Token":"tok"})");
    // Code has the wrong type and keeps its default 0, Token is read, and the unknown member is
    // skipped. One bad member does not reject the record, whereas a text that is not an object
    // gives null.
    auto read = PushRecordJson::FromJson<XGPushRegisterResult>(R"({"Code": "x", "Token": "t2", "Extra": 1})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Code, 0);
    EXPECT_EQ(read->Token, "t2");
    EXPECT_EQ(PushRecordJson::FromJson<XGPushRegisterResult>("[1]"), nullptr);
}

TEST_F(PushTest, AfterASceneChangeTheProxyStartsAgainWithAFreshMap) {
    env.doString("TPNSProxy.Instance:RegisterPush(function() late = true end)");
    // The registration is still unanswered here. Its answer for index 1 arrives in the frame
    // below, when a new proxy of the same name exists, and must not find anything in that proxy's
    // empty map.
    destroyImmediate(TPNSProxy::Instance()->gameObject());
    env.doString("again = TPNSProxy.Instance.m_CbIdx");
    EXPECT_EQ(env.get<int>("again"), 0);
    frame();
    EXPECT_TRUE(env.evaluate<bool>("return late == nil"));
}

TEST_F(PushTest, ProfileEventsAreCheckedAndDeliveredOnceTheGameListens) {
    // A profile with an unknown event type, or with an access id that is not a number, is refused
    // when parsed, before it can be installed.
    EXPECT_THROW(AndroidDeviceProfile::parse(R"({"push": {"events": [{"Type": "onMystery"}]}})"),
                 std::runtime_error);
    EXPECT_THROW(AndroidDeviceProfile::parse(R"({"push": {"accessId": "x"}})"), std::runtime_error);
    native = &AndroidNativeSide::install(AndroidDeviceProfile::parse(
        R"({"push": {"accessId": 7, "accessKey": "k",
                     "events": [{"Type": "onNotificationShowedResult", "Data": {"Title": "News", "Content": "Hi"}}]}})"));
    env.doString(R"(
        local proxy = TPNSProxy.Instance
        proxy.Receiver.OnNotificationShowedResult = function(r) shown = r.Title .. ' #' .. r.NotifactionId end
        proxy:RegisterPush()
    )");
    EXPECT_TRUE(logged(LogType::Log, "notification #1 News: Hi"));
    frame();
    // The event data carries no id; the 1 is the number the notification was shown under, as in
    // the log line above.
    EXPECT_EQ(env.get<std::string>("shown"), "News #1");
}

TEST_F(PushTest, WithoutKeysTheRegistrationFailsAndWithoutAPluginCallsAreLogged) {
    // Goes back to the default profile, which has no push keys.
    native = &AndroidNativeSide::install();
    env.doString(
        R"(TPNSProxy.Instance:RegisterPush(nil, function(code, msg) failed = code .. ' ' .. msg end))");
    frame();
    EXPECT_EQ(env.get<std::string>("failed"),
              std::to_string(PushPlugin::ErrorNotConfigured) + " accessId or accessKey is not set");

    // The old proxy goes first, so the next use of Instance builds a new one with no plug-in to
    // reach.
    destroyImmediate(TPNSProxy::Instance()->gameObject());
    AndroidNativeSide::uninstall();
    env.doString("TPNSProxy.Instance:BindAccount('a', function() end)");
    EXPECT_TRUE(logged(LogType::Error, "the push plug-in is not available"));
    // With nobody to answer, the callback must not be left waiting in the map.
    EXPECT_EQ(env.evaluate<int>("return TPNSProxy.Instance.PendingCount"), 0);
}

}  // namespace
}  // namespace qelt::test
