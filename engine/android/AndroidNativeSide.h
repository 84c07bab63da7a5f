#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/android/AndroidDeviceProfile.h"
#include "engine/android/AndroidHostCode.h"
#include "engine/android/NativeSdkBridge.h"
#include "engine/android/PushPlugin.h"

namespace qelt {

class JavaObject;

// The Java side of a phone, standing in where there is none: it defines, in the bridge's runtime,
// the engine's player class (static "currentActivity" and "sendMessage"), the activity (the host
// code's "CallAndroidFunc" and "CallAndroidFuncNoParam", "runOnUiThread" onto the main-thread queue,
// the package name, window attributes and content resolver), the platform SDK's bridge class, and
// the push plug-in's proxy class (static "Instance"), and the few platform classes the screen utilities
// use (system settings, build version, intent, URI).
class AndroidNativeSide : public std::enable_shared_from_this<AndroidNativeSide> {
public:
    static constexpr std::string_view PlayerClassName = "com.qelt.player.QeltPlayer";
    static constexpr std::string_view ActivityClassName = "com.qelt.client.MainActivity";
    static constexpr std::string_view SdkBridgeClassName = "com.vey.sdk.VeySDKBridge";
    static constexpr std::string_view PushProxyClassName = "com.qelt.push.TPNSProxy";

    // Defines the classes (replacing an earlier installation) and returns the new native side.
    static AndroidNativeSide& install(AndroidDeviceProfile profile = AndroidDeviceProfile::defaults());
    // Removes the classes: afterwards every bridge call fails as on a device without them.
    static void uninstall();
    static AndroidNativeSide* current() noexcept;

    AndroidHostCode& hostCode() noexcept { return host_; }
    NativeSdkBridge& sdk() noexcept { return sdk_; }
    PushPlugin& push() noexcept { return *push_; }
    const std::shared_ptr<JavaObject>& activity() const noexcept { return activity_; }

    // Android system settings by name ("screen_brightness"), and whether this application may write them.
    std::map<std::string, int>& systemSettings() noexcept { return settings_; }
    bool canWriteSettings = true;
    // The window's applied "screenBrightness" attribute (-1: follows the system).
    float windowBrightness() const noexcept { return windowBrightness_; }
    // Activities started with startActivity: (action, data).
    const std::vector<std::pair<std::string, std::string>>& startedActivities() const noexcept {
        return started_;
    }

private:
    explicit AndroidNativeSide(AndroidDeviceProfile profile);
    void defineClasses();

    NativeSdkBridge sdk_;
    AndroidHostCode host_;
    std::shared_ptr<PushPlugin> push_;
    std::shared_ptr<JavaObject> activity_;
    std::map<std::string, int> settings_{{"screen_brightness", 128}};
    float windowBrightness_ = -1.0f;
    std::vector<std::pair<std::string, std::string>> started_;
};

}  // namespace qelt
