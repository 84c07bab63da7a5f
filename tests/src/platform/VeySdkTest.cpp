/*
 * Checks the SDK layer above the raw invoker: the facade with its callback object, the fixed
 * helper calls for toasts and logs, the result codes, the raw channel id and the share items.
 * Calls run against a simulated native side, and lastRequest gives the name and parameters of the
 * newest request it received. Where an answer is expected in a callback, a frame has to pass
 * first.
 */
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "src/platform/sdk/ShareFactory.h"
#include "src/platform/sdk/TLog.h"
#include "src/platform/sdk/VeyCallbackHolder.h"
#include "src/platform/sdk/VeyCode.h"
#include "src/platform/sdk/VeyLog.h"
#include "src/platform/sdk/VeyUtil.h"
#include "tests/src/platform/PlatformTestSupport.h"

namespace qelt::test {
namespace {

using Json = nlohmann::json;

class VeySdkTest : public PlatformTest {};

TEST_F(VeySdkTest, TheFirstFacadeUseRegistersTheHolderAndAnswersArriveAFrameLater) {
    // The direct API has to be tried before the facade: VeySDK::invoke sets hasInit and creates
    // the holder, after which the next two checks could not hold.
    VeySDKApi::invoke("adaptCutout");
    EXPECT_FALSE(VeySDK::hasInit);
    EXPECT_EQ(GameObject::find("VeyBackObj:VeySDK.VeySDKClient"), nullptr)
        << "the direct API registers nothing";

    std::vector<std::string> answers;
    auto param = std::make_shared<VeyParam>();
    // This API answers twice: the value comes back at once as text, and the same data reaches the
    // callback a frame later.
    Value sync = VeySDK::invoke("getPlatformInfo", param, [&](int code, std::string msg, Value data) {
        answers.push_back(VeyCode::getTag(code) + " " + msg + " " + (data.isText() ? data.asText() : "none"));
    });
    EXPECT_TRUE(VeySDK::hasInit);
    ASSERT_TRUE(sync.isText());
    // Both texts are parsed before they are compared, so member order and spacing don't matter.
    EXPECT_EQ(Json::parse(sync.asText()), Json::parse(native->sdk().profile().platformInfo));
    GameObject* holder = GameObject::find("VeyBackObj:VeySDK.VeySDKClient");
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder->getComponent<VeyCallbackHolder>(), nullptr);
    EXPECT_EQ(holder->scene()->name(), "DontDestroyOnLoad");
    // The native side addresses its answers by object name and function name, so the registered
    // name must be exactly that of the holder found above.
    EXPECT_EQ(native->sdk().callbackObject(), "VeyBackObj:VeySDK.VeySDKClient");
    EXPECT_EQ(native->sdk().callbackFunc(), "OnCallbackVey");

    EXPECT_TRUE(answers.empty());
    frame();
    ASSERT_EQ(answers.size(), 1u);
    // Code 1 has the tag succ and the message is ok, so the JSON data starts right after this
    // prefix.
    const std::string prefix = "succ ok ";
    ASSERT_EQ(answers[0].rfind(prefix, 0), 0u) << answers[0];
    EXPECT_EQ(Json::parse(answers[0].substr(prefix.size())),
              Json::parse(native->sdk().profile().platformInfo));
    EXPECT_EQ(VeySDKApi::invoker().pendingCount(), 0u);

    VeySDK::isSupport("toast");
    EXPECT_EQ(GameObject::find("VeyBackObj:VeySDK.VeySDKClient"), holder) << "one holder for the run";
}

TEST_F(VeySdkTest, TheFixedCallsSendTheirParameters) {
    struct Case {
        std::function<void()> call;
        const char* api;
        const char* params;
    };
    // Each row holds a call, the API name it sends and its complete parameters. A null toast
    // becomes empty text, a new role is sent with level 0, a number goes out as text, and a bool
    // as "True" or "False" with a capital. Whole objects are compared, so an extra member would
    // fail the row.
    const Case cases[] = {
        {[] { VeyUtil::Toast(Value("hi")); }, "toast", R"({"content":"hi"})"},
        {[] { VeyUtil::Toast(Value()); }, "toast", R"({"content":""})"},
        {[] { VeyLog::logLoginFinish("u1"); }, "logLoginFinish", R"({"uid":"u1"})"},
        {[] { VeyLog::logSelectServer("3", "ann", "s9"); }, "logSelectServer",
         R"({"roleLevel":"3","name":"ann","serverId":"s9"})"},
        {[] { VeyLog::logCreateRole("r1", "hero", "s9", "North"); }, "logCreateRole",
         R"({"roleId":"r1","roleName":"hero","roleLevel":"0","serverId":"s9","serverName":"North"})"},
        {[] { VeyLog::logEnterGame("r1", "hero", "12", "s9", "North"); }, "logEnterGame",
         R"({"roleId":"r1","roleName":"hero","roleLevel":"12","serverId":"s9","serverName":"North"})"},
        {[] { VeyLog::logRoleLevel("13", "s9"); }, "logRoleLevel", R"({"roleLevel":"13","serverId":"s9"})"},
        {[] { TLog::SendLog(7); }, "tlog", R"({"code":"7","value":""})"},
        {[] { TLog::SetDebug(true); }, "tlogSetDebug", R"({"debug":"True"})"},
        {[] { TLog::SetDebug(false); }, "tlogSetDebug", R"({"debug":"False"})"},
    };
    for (const Case& c : cases) {
        c.call();
        auto [api, params] = lastRequest();
        EXPECT_EQ(api, c.api);
        EXPECT_EQ(params, Json::parse(c.params)) << c.api;
    }
    EXPECT_TRUE(logged(LogType::Log, "toast: hi"));
}

TEST_F(VeySdkTest, TLogPassesTheAnswerOnToItsCallback) {
    std::vector<int> codes;
    TLog::SendLog(12, "level up", [&](int code, std::string, Value) { codes.push_back(code); });
    auto [api, params] = lastRequest();
    // With a callback the request also carries a generated id, so the members are checked one by
    // one and not as a whole object.
    EXPECT_EQ(params["code"], "12");
    EXPECT_EQ(params["value"], "level up");
    EXPECT_TRUE(params.contains("_id_"));
    frame();
    // The 1 is the result code of the answer. It has nothing to do with the 12 that was sent as
    // the log's own code.
    EXPECT_EQ(codes, std::vector<int>{1});
}

TEST_F(VeySdkTest, CodesAndTheirTags) {
    struct Case {
        int code;
        const char* tag;
        int raw;
    };
    // Of the codes tried, 1, -1 and -2 have names and the others become their digits. The raw form
    // turns those three into 0, 1 and 2 and passes the rest through, so a raw 0 can come from 1 as
    // well as from 0.
    for (const Case& c : {Case{1, "succ", 0}, Case{-1, "fail", 1}, Case{-2, "cancel", 2}, Case{0, "0", 0},
                          Case{5, "5", 5}, Case{7, "7", 7}, Case{-3, "-3", -3}}) {
        EXPECT_EQ(VeyCode::getTag(c.code), c.tag) << c.code;
        EXPECT_EQ(SpecialApiUtil::GetRawSpecialCode(c.code), c.raw) << c.code;
    }
    EXPECT_TRUE(VeyCode::isSucc(1));
    EXPECT_TRUE(VeyCode::isFail(-1));
    EXPECT_TRUE(VeyCode::isCancel(-2));
    EXPECT_FALSE(VeyCode::isSucc(0));
}

TEST_F(VeySdkTest, TheRawChannelIdIsFetchedOnceAndComparedExactly) {
    const std::string raw = Json::parse(native->sdk().profile().platformInfo)["veypidraw"];
    // This first comparison fetches the platform information and the next two reuse it, which the
    // request count below proves. That count also needs the stored value to be empty when the test
    // begins.
    EXPECT_TRUE(SpecialApiUtil::IsVeyPidRaw(raw));
    EXPECT_FALSE(SpecialApiUtil::IsVeyPidRaw(raw + " "));
    EXPECT_FALSE(SpecialApiUtil::IsVeyPidRaw(""));
    EXPECT_EQ(native->sdk().requests().size(), 1u) << "one getPlatformInfo";
}

TEST_F(VeySdkTest, ShareItemsOfEachKind) {
    // Shared text goes into desc, both alone and beside an image. Comparing whole objects shows
    // that each kind writes just its own members, with no empty title or link left in.
    EXPECT_EQ(Json::parse(ShareFactory::createText("t")->toJson()),
              Json::parse(R"({"shareType":"text","desc":"t"})"));
    EXPECT_EQ(Json::parse(ShareFactory::createLink("T", "D", "http://l", "/th.png")->toJson()),
              Json::parse(
                  R"({"shareType":"link","title":"T","desc":"D","link":"http://l","thumbPath":"/th.png"})"));
    EXPECT_EQ(Json::parse(ShareFactory::createImage("/a.png")->toJson()),
              Json::parse(R"({"shareType":"image","imagePath":"/a.png"})"));
    EXPECT_EQ(Json::parse(ShareFactory::createImageWithText("/a.png", "t")->toJson()),
              Json::parse(R"({"shareType":"imageWithText","imagePath":"/a.png","desc":"t"})"));
}

}  // namespace
}  // namespace qelt::test
