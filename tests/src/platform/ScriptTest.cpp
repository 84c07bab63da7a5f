/*
 * Runs Lua snippets against the platform bindings and then checks, from C++, the globals they
 * leave behind. The first test installs its own device profile before the script reads it. The
 * second starts SDK calls from Lua and shows that their callbacks run only after a frame has
 * passed.
 */
#include "lua/LuaEnv.h"
#include "tests/src/platform/PlatformTestSupport.h"

namespace qelt::test {
namespace {

// What a game script does with the platform: read the device and the channel, and call the SDK.
class ScriptTest : public PlatformTest {};

TEST_F(ScriptTest, AScriptReadsDeviceAndPlatformInformation) {
    AndroidDeviceProfile profile = AndroidDeviceProfile::parse(
        R"({"deviceInfo": {"deviceName": "Pixel 8", "osVersion": "14"}, "platformInfo": {"veypid": "21"}})");
    // The profile has to be installed before the script runs, since seen is built from it:
    // deviceName, osVersion and veypid join to "Pixel 8/14/21".
    native = &AndroidNativeSide::install(profile);
    lua::LuaEnv env;
    env.doString(R"(
        local device = PlatformUtil.GetDeviceInfo()
        local platform = PlatformUtil.GetPlatformInfo()
        seen = device.deviceName .. '/' .. device.osVersion .. '/' .. platform.veypid
        raw = Framework.SDK.SpecialApiUtil.IsVeyPidRaw(platform.veypidraw)
        tag = VeySDK.VeyCode.getTag(VeySDK.VeyCode.CANCEL)
    )");
    EXPECT_EQ(env.get<std::string>("seen"), "Pixel 8/14/21");
    EXPECT_EQ(env.get<bool>("raw"), true);
    EXPECT_EQ(env.get<std::string>("tag"), "cancel");
}

TEST_F(ScriptTest, AScriptCallbackGetsTheAnswerAFrameLater) {
    lua::LuaEnv env;
    env.doString(R"(
        answers = {}
        local param = VeySDK.VeyParam()
        param:put('content', 'hello')
        local sync = Framework.SDK.VeySDK.invoke('toast', param, function(code, msg, data)
            answers[#answers + 1] = code .. ':' .. msg .. ':' .. tostring(data)
        end)
        syncIsNil = sync == nil
        supported = Framework.SDK.VeySDK.isSupport('getDeviceInfo')
        Framework.SDK.VeySDK.invoke('getDeviceInfo', nil, function(code, msg, data)
            local info = VeySDK.DeviceInfo.FromJson(data)
            answers[#answers + 1] = info.sdkVersion
        end)
    )");
    EXPECT_EQ(env.get<bool>("syncIsNil"), true);
    EXPECT_EQ(env.get<bool>("supported"), true);
    // Both requests are out by now, yet neither callback has run. A script can't use the answer
    // right after invoke; it has to wait for the callback.
    EXPECT_EQ(env.evaluate<int>("return #answers"), 0);
    frame();
    // Answers arrive in the order of the requests. The toast answer carries no data, which Lua
    // sees as nil.
    EXPECT_EQ(env.evaluate<std::string>("return answers[1]"), "1:ok:nil");
    EXPECT_EQ(env.evaluate<std::string>("return answers[2]"), "3.1.7.5");
    EXPECT_TRUE(logged(LogType::Log, "toast: hello"));
}

}  // namespace
}  // namespace qelt::test
