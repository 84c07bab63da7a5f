/*
 * Exercises the two-way bridge between game code and the Android host, and the typed records read
 * from the SDK. Calls go out through AndroidFunc to the native side the fixture installed; answers
 * come back to a scene object carrying AndroidActionHandler and from there to the static
 * AndroidCallBack. The failure tests then break or remove the native side and expect log lines and
 * empty records instead of exceptions.
 */
#include "engine/core/GameObject.h"
#include "src/platform/AndroidActionHandler.h"
#include "src/platform/IOSFunc.h"
#include "src/platform/PlatformUtil.h"
#include "tests/src/platform/PlatformTestSupport.h"

namespace qelt::test {
namespace {

class BridgesTest : public PlatformTest {
protected:
    void TearDown() override {
        // The callback is static and captures a local of the test by reference, so if it stayed
        // set it would outlive that vector and leak into the next test.
        AndroidActionHandler::AndroidCallBack = nullptr;
        PlatformTest::TearDown();
    }
};

TEST_F(BridgesTest, HostCallsGoToTheActivityAndItsAnswersToTheLuaHost) {
    // The host addresses its answers to a scene object by name, so this text must match the object
    // created below. With echo on, the parameter of a call comes back as its answer.
    native->hostCode().receiverObject = "UpdateWork";
    native->hostCode().echo = true;
    GameObject::create("UpdateWork")->addComponent<AndroidActionHandler>();
    std::vector<std::string> backs;
    AndroidActionHandler::AndroidCallBack = [&](const std::string& param) { backs.push_back(param); };

    AndroidFunc::Call("login");
    AndroidFunc::CallNoParam("logout");
    EXPECT_EQ(native->hostCode().calls(),
              (std::vector<std::pair<std::string, std::string>>{{"CallAndroidFunc", "login"},
                                                                {"CallAndroidFuncNoParam", "logout"}}));
    EXPECT_TRUE(logged(LogType::Log, "#CallSDKFun param=login"));
    EXPECT_TRUE(logged(LogType::Log, "#CallSDKFunNoParam param=logout"));
    EXPECT_FALSE(AndroidFunc::platformAndroidObject.isNull()) << "the activity is fetched once and kept";

    frame();
    EXPECT_EQ(backs, (std::vector<std::string>{"login", "logout"}));
    EXPECT_TRUE(logged(LogType::Log, "#AndroidBackLua:login"));

    AndroidActionHandler::AndroidCallBack = nullptr;
    AndroidFunc::Call("unbound");
    frame();  // no host bound: dropped quietly
    EXPECT_EQ(backs.size(), 2u);
}

TEST_F(BridgesTest, FailingHostCallsAreLoggedNotThrown) {
    AndroidFunc::AndroidCall("NoSuchMethod", {Value("x")});
    EXPECT_TRUE(logged(LogType::Exception, "NoSuchMethodError: no method with name='NoSuchMethod'"));
    // This method does exist; here the table argument is what the call is refused for, so a
    // different exception is logged.
    AndroidFunc::AndroidCall("CallAndroidFunc", {Value(Value::Table{})});
    EXPECT_TRUE(logged(LogType::Exception, "IllegalArgumentException"));

    AndroidNativeSide::uninstall();
    // Drops the activity kept from earlier calls. Otherwise the next call could reuse it and skip
    // the class lookup whose failure is expected here.
    AndroidFunc::platformAndroidObject = AndroidJavaObject();
    EXPECT_NO_THROW(AndroidFunc::Call("nobody"));
    EXPECT_TRUE(logged(LogType::Exception, "ClassNotFoundException: com.qelt.player.QeltPlayer"));
    EXPECT_NO_THROW(IOSFunc::Call("f", {"a"}));
    EXPECT_NO_THROW(IOSFunc::iOSLog("m"));
}

TEST_F(BridgesTest, TypedRecordsFromTheSdk) {
    auto device = PlatformUtil::GetDeviceInfo();
    auto platform = PlatformUtil::GetPlatformInfo();
    const auto profileDevice = nlohmann::json::parse(native->sdk().profile().deviceInfo);
    EXPECT_EQ(device->deviceName(), profileDevice["deviceName"]);
    EXPECT_EQ(device->sdkVersion(), "3.1.7.5");
    EXPECT_FALSE(platform->veygid().empty());

    auto param = PlatformUtil::GetVeyParam(R"({"a":"1"})");
    PlatformUtil::SetParam(param, "b", "2");
    EXPECT_EQ(param->toJson(), R"({"a":"1","b":"2"})");
    // Entries are turned into text, so the number 3 comes back as "3".
    EXPECT_EQ(PlatformUtil::VeyParseList(R"(["x","y",3])"), (std::vector<std::string>{"x", "y", "3"}));
    EXPECT_TRUE(PlatformUtil::VeyParseList("nope").empty());
}

TEST_F(BridgesTest, SdkAnswersThatAreNotRecordsGiveEmptyRecordsAndALine) {
    AndroidDeviceProfile broken = AndroidDeviceProfile::defaults();
    broken.deviceInfo = "<html>busy</html>";
    broken.platformInfo = "[\"not\",\"an\",\"object\"]";
    // Replaces the side installed by SetUp, so the pointer has to be taken again.
    native = &AndroidNativeSide::install(broken);
    EXPECT_EQ(PlatformUtil::GetDeviceInfo()->toJson(), "{}");
    EXPECT_EQ(PlatformUtil::GetPlatformInfo()->toJson(), "{}");
    EXPECT_TRUE(
        logged(LogType::Error, "[VeySDK] getDeviceInfo gave an answer that is not a JSON object: <html>"));

    AndroidNativeSide::uninstall();
    EXPECT_EQ(PlatformUtil::GetDeviceInfo()->toJson(), "{}");
    EXPECT_TRUE(logged(LogType::Error, "[VeySDK] getDeviceInfo gave no answer"));
}

}  // namespace
}  // namespace qelt::test
