/*
 * Checks the emulated Android side of the engine: the activity, host code, SDK bridge and system
 * settings that scripts reach through Java class names. A test installs the native side, with a
 * device profile or the defaults, and calls it through the Java wrappers. Answers that come as
 * messages arrive at a MessageSink only after a frame has run, so the tests look both before and
 * after frame(). The fixture's TearDown uninstalls the native side again.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/android/AndroidJavaClass.h"
#include "engine/android/AndroidJavaException.h"
#include "engine/core/reflect/Registry.h"
#include "tests/engine/android/AndroidTestSupport.h"

namespace qelt::test {

// Registers the two methods under the names that messages use to address them.
QELT_REFLECT(MessageSink) {
    cls.base<Behaviour>();
    cls.method("AndroidBackLua", &MessageSink::AndroidBackLua);
    cls.method("OnAnswer", &MessageSink::OnAnswer);
}

namespace {

using Json = nlohmann::json;

constexpr const char* Bridge = "com.vey.sdk.VeySDKBridge";

class NativeSideTest : public AndroidTest {
protected:
    // Reads the static field anew on each call, so it gives the activity of the current
    // installation and not one kept from an earlier one.
    AndroidJavaObject activity() const {
        return AndroidJavaObject::from(
            AndroidJavaClass("com.qelt.player.QeltPlayer").getStatic("currentActivity"));
    }
    // The way into the SDK: the name of an api and its parameters as JSON text. The direct return
    // value is separate from the callback message, which goes to a registered object.
    static JavaValue invoke(const std::string& api, const std::string& json) {
        return AndroidJavaClass(Bridge).callStatic("invoke", {api, json});
    }
};

TEST_F(NativeSideTest, TheActivityRunsWorkOnTheInterfaceThreadAtTheNextFrame) {
    AndroidNativeSide::install();
    AndroidJavaObject current = activity();
    EXPECT_EQ(current.className(), "com.qelt.client.MainActivity");
    EXPECT_EQ(current.call("getPackageName").asString(), engine->application().identifier());

    int ran = 0;
    // The call only queues the work; the counter stays at 0 until the next frame runs it.
    current.call("runOnUiThread", {JavaValue(JavaValue::Runnable([&] { ++ran; }))});
    EXPECT_EQ(ran, 0);
    frame();
    EXPECT_EQ(ran, 1);
}

TEST_F(NativeSideTest, HostCodeAnswersThroughAndroidBackLuaAFrameLater) {
    AndroidDeviceProfile profile = AndroidDeviceProfile::parse(
        R"({"host": {"receiver": "Launcher", "answers": {"battery": "battery:80"}}})");
    AndroidNativeSide& side = AndroidNativeSide::install(profile);
    MessageSink* sink = sinkNamed("Launcher");

    activity().call("CallAndroidFunc", {JavaValue("battery")});
    // The profile has no answer for this text, so nothing is sent for it and the sink ends up with
    // the battery answer alone.
    activity().call("CallAndroidFuncNoParam", {JavaValue("unknown")});
    EXPECT_TRUE(sink->received.empty()) << "answers come as messages, not within the call";
    frame();
    EXPECT_EQ(sink->received,
              (std::vector<std::pair<std::string, std::string>>{{"AndroidBackLua", "battery:80"}}));

    // With the handler cleared and echo on, the text of the call comes back unchanged.
    side.hostCode().echo = true;
    side.hostCode().handler = nullptr;
    activity().call("CallAndroidFunc", {JavaValue("ping")});
    frame();
    EXPECT_EQ(sink->received.back().second, "ping");
    // Battery, unknown and ping: a call is recorded even when it got no answer.
    EXPECT_EQ(side.hostCode().calls().size(), 3u);
    EXPECT_THROW(activity().call("CallAndroidFunc"), AndroidJavaException) << "one text parameter";
}

TEST_F(NativeSideTest, TheSdkAnswersTheRecordsFromTheProfileFile) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("qelt-device-profile-test-" + std::to_string(::getpid()) + ".json");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // load() opens it.
    std::ofstream(file) << R"({"deviceInfo": {"deviceName": "Galaxy S23", "osVersion": "14"},
                               "platformInfo": {"veypid": "77"}, "supported": ["share"]})";
    AndroidNativeSide::install(AndroidDeviceProfile::load(file.string()));
    // The profile is already in memory, so the answers below do not depend on the file.
    std::filesystem::remove(file);

    Json device = Json::parse(invoke("getDeviceInfo", "{}").asString());
    EXPECT_EQ(device["deviceName"], "Galaxy S23");
    EXPECT_EQ(device["osVersion"], "14");
    // Not given in the file: fields the profile leaves out keep a default, while the package name
    // follows the application.
    EXPECT_EQ(device["sdkVersion"], "3.1.7.5");
    EXPECT_EQ(device["packageName"], engine->application().identifier());
    // Empty parameter text is accepted here just like "{}".
    Json platform = Json::parse(invoke("getPlatformInfo", "").asString());
    EXPECT_EQ(platform["veypid"], "77");
    EXPECT_FALSE(platform["veygid"].get<std::string>().empty());

    AndroidJavaClass bridge(Bridge);
    // Only "share" comes from the profile's `supported` list; the others are supported without
    // being listed. "pay" is in neither group and is denied.
    for (const char* api :
         {"getDeviceInfo", "adaptCutout", "toast", "release", "tlog", "logEnterGame", "share"})
        EXPECT_TRUE(bridge.callStatic("isSupport", {api}).asBool()) << api;
    EXPECT_FALSE(bridge.callStatic("isSupport", {"pay"}).asBool());
    EXPECT_TRUE(invoke("adaptCutout", "{}").isNull());

    invoke("toast", R"({"content":"你好"})");
    EXPECT_TRUE(logged(LogType::Log, "toast: 你好"));
}

TEST_F(NativeSideTest, CallbackAnswersReachTheRegisteredObjectAFrameLater) {
    AndroidNativeSide& side = AndroidNativeSide::install();
    // The "_id_" field asks for a callback. Without a receiver the answer is lost with a warning
    // and is not kept for one registered later, so the sink below does not get it.
    invoke("release", R"({"_id_":"1_1000001"})");
    EXPECT_TRUE(logged(LogType::Warning, "no callback receiver")) << "nothing registered yet: dropped";

    MessageSink* sink = sinkNamed("VeyBackObj:Test");
    // The arguments are the method name first, then the name of the object that receives the
    // messages.
    EXPECT_TRUE(
        AndroidJavaClass(Bridge).callStatic("setCallbackDefault", {"OnAnswer", "VeyBackObj:Test"}).asBool());
    invoke("getPlatformInfo", R"({"_id_":"2_1000002"})");
    invoke("pay", R"({"_id_":"3_1000003"})");
    invoke("tlog", R"({"code":"7"})");  // no id, no answer
    EXPECT_TRUE(sink->received.empty());
    frame();

    // Two answers for three calls since the registration: getPlatformInfo and pay carried an id,
    // tlog did not. They arrive in the order of the calls.
    ASSERT_EQ(sink->received.size(), 2u);
    Json first = Json::parse(sink->received[0].second);
    EXPECT_EQ(first["_id_"], "2_1000002");
    EXPECT_EQ(first["_api_"], "getPlatformInfo");
    EXPECT_EQ(first["code"], 1);
    // The record is nested as a JSON object, not as quoted text, so it is compared with the parsed
    // profile.
    EXPECT_EQ(first["data"], Json::parse(side.sdk().profile().platformInfo));
    Json second = Json::parse(sink->received[1].second);
    // An unsupported api does not throw; its caller gets an answer with code -1 and the reason.
    EXPECT_EQ(second["code"], -1);
    EXPECT_EQ(second["msg"], "unsupported api: pay");
    // The log of requests counts release, getPlatformInfo, pay and tlog, whether or not an answer
    // was delivered.
    EXPECT_EQ(side.sdk().requests().size(), 4u);

    EXPECT_TRUE(invoke("tlog", "not json").isNull());
    EXPECT_TRUE(logged(LogType::Error, "tlog: the parameters are not a JSON object"));
}

TEST_F(NativeSideTest, ScreenSettingsAndIntentsForTheBrightnessUtilities) {
    AndroidNativeSide& side = AndroidNativeSide::install();
    AndroidJavaClass settings("android.provider.Settings$System");
    JavaValue resolver = activity().call("getContentResolver");
    EXPECT_EQ(settings.callStatic("getInt", {resolver, "screen_brightness"}).asInt(), 128);
    // The write goes through to the native side's settings map, where the 200 is visible to the
    // engine.
    settings.callStatic("putInt", {resolver, "screen_brightness", 200});
    EXPECT_EQ(side.systemSettings()["screen_brightness"], 200);
    EXPECT_EQ(AndroidJavaClass("android.os.Build$VERSION").getStatic("SDK_INT").asInt(), 33);

    AndroidJavaObject window = AndroidJavaObject::from(activity().call("getWindow"));
    AndroidJavaObject attributes = AndroidJavaObject::from(window.call("getAttributes"));
    attributes.set("screenBrightness", 0.5f);
    // The changed attributes are handed back to the window as a raw Java object, and the
    // brightness is then read on the native side.
    window.call("setAttributes", {attributes.raw()});
    EXPECT_FLOAT_EQ(side.windowBrightness(), 0.5f);

    AndroidJavaObject intent("android.content.Intent");
    intent.call("setAction", {"android.settings.action.MANAGE_WRITE_SETTINGS"});
    intent.call("setData",
                {AndroidJavaClass("android.net.Uri").callStatic("parse", {"package:com.qelt.client"})});
    // Starting the intent records its action and the text of its data address.
    activity().call("startActivity", {intent.raw()});
    EXPECT_EQ(side.startedActivities(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"android.settings.action.MANAGE_WRITE_SETTINGS", "package:com.qelt.client"}}));

    // Withdrawn only now, because the putInt above needs the permission. From here canWrite says
    // no and a write throws.
    side.canWriteSettings = false;
    EXPECT_FALSE(settings.callStatic("canWrite", {activity().raw()}).asBool());
    EXPECT_THROW(settings.callStatic("putInt", {resolver, "screen_brightness", 1}), AndroidJavaException);
}

TEST_F(NativeSideTest, HandlesFromAnEarlierInstallationFailInsteadOfCrashing) {
    AndroidNativeSide::install();
    AndroidJavaObject old = activity();
    // Replaces the first installation while `old` still refers to its activity. Calls through that
    // handle must end in a Java exception, as the objects behind it are gone.
    AndroidNativeSide::install();
    EXPECT_THROW(old.call("CallAndroidFunc", {JavaValue("x")}), AndroidJavaException);
    // TearDown uninstalls once more after this, so uninstall() has to accept being called with
    // nothing installed.
    AndroidNativeSide::uninstall();
    EXPECT_THROW(AndroidJavaClass("com.qelt.player.QeltPlayer"), AndroidJavaException);
}

TEST_F(NativeSideTest, BadProfilesAreRefusedWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // "[1,2]" is valid JSON of the wrong kind and "{" does not parse at all, yet both give the
    // same reason. The list [1] is an array but holds a number where a name belongs, and is
    // refused under the same message as a non-array. Nested keys are named by their path, as in
    // "host.echo".
    for (const Case& c : {Case{"[1,2]", "not a JSON object"}, Case{"{", "not a JSON object"},
                          Case{R"({"deviceInfo": "Pixel"})", "\"deviceInfo\" must be an object"},
                          Case{R"({"supported": [1]})", "\"supported\" must be an array"},
                          Case{R"({"host": {"echo": "yes"}})", "\"host.echo\""},
                          Case{R"({"host": {"answers": {"a": 1}}})", "\"host.answers\""}}) {
        try {
            AndroidDeviceProfile::parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.text << ": " << e.what();
        }
    }
    // A file that cannot be read also throws; it does not fall back to the default profile.
    EXPECT_THROW(AndroidDeviceProfile::load("/nonexistent/profile.json"), std::runtime_error);
}

}  // namespace
}  // namespace qelt::test
