/*
 * Checks that one call to FirstRecordMsg::SetPlatformInfo spreads the device and platform data to
 * the first-record fields, the event fields and the crash reporter's user id. A device profile in
 * JSON stands in for the Android side, and the screen size comes from the test engine. These
 * targets are static, so the test resets state around its run.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include <filesystem>

#include "engine/android/AndroidNativeSide.h"
#include "engine/core/Engine.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/NewerEventMgr.h"
#include "src/platform/crash/BuglyAgent.h"
#include "src/platform/sdk/VeySDK.h"
#include "src/platform/sdk/VeySDKApi.h"
#include "tests/support/TestEngine.h"

namespace qelt {
namespace {

TEST(PlatformInfoRecord, TheSdkRecordsDescribeTheDeviceForRecordsEventsAndCrashReports) {
    testing::TestEngine test;
    Engine& engine = *test.engine;
    engine.screen().setResolution(1080, 2400);
    // The process id keeps parallel runs from sharing a report directory.
    const std::filesystem::path reports =
        std::filesystem::temp_directory_path() / ("qelt-platform-info-test-" + std::to_string(::getpid()));
    BuglyAgent::ReportDir = reports.string();
    VeySDKApi::Reset();
    VeySDK::ResetState();
    // The profile and the resolution must be in place before SetPlatformInfo, which reads both.
    AndroidNativeSide::install(AndroidDeviceProfile::parse(R"({
        "deviceInfo": {"deviceId": "d-77", "deviceName": "Pixel 8", "deviceType": "Android", "appVersion": "2.3.1",
                       "osVersion": "14", "networkName": "WIFI", "operatorName": "Chunghwa"},
        "platformInfo": {"veygid": "1001", "veypid": "35", "veypidraw": "350"}})"));

    FirstRecordMsg::SetPlatformInfo();

    EXPECT_EQ(FirstRecordMsg::did, "d-77");
    EXPECT_EQ(FirstRecordMsg::device_name, "Pixel 8");
    EXPECT_EQ(FirstRecordMsg::os, "Android");
    EXPECT_EQ(FirstRecordMsg::os_version, "14");
    EXPECT_EQ(FirstRecordMsg::Nm, "WIFI");
    EXPECT_EQ(FirstRecordMsg::Mno, "Chunghwa");
    EXPECT_EQ(FirstRecordMsg::channel, "35");
    EXPECT_EQ(NewerEventMgr::did, "d-77");
    // The event's device is the device type; the device name goes to the first record.
    EXPECT_EQ(NewerEventMgr::device, "Android");
    EXPECT_EQ(NewerEventMgr::os, "Android");
    EXPECT_EQ(NewerEventMgr::game_version, "2.3.1");
    EXPECT_EQ(NewerEventMgr::nm, "WIFI");
    EXPECT_EQ(NewerEventMgr::mno, "Chunghwa");
    EXPECT_EQ(NewerEventMgr::screen, "1080*2400");
    // The two channels differ: the first record uses veypid, 35, while the event joins veypidraw
    // and veygid as 350_1001.
    EXPECT_EQ(NewerEventMgr::channel, "350_1001");
    EXPECT_EQ(BuglyAgent::UserId(), "d-77");

    AndroidNativeSide::uninstall();
    VeySDKApi::Reset();
    VeySDK::ResetState();
    FirstRecordMsg::ResetState();
    // The reporter is shut down before its directory is removed.
    BuglyAgent::Shutdown();
    std::filesystem::remove_all(reports);
}

}  // namespace
}  // namespace qelt
