/*
 * Reads and changes the Android screen brightness through Java calls that start from the current
 * activity. Window brightness is a fraction applied to the activity's own window, while system
 * brightness is an integer in the platform settings. The static maxBrightness links the two
 * scales, so scripts should set it before they ask for a window brightness on a device whose full
 * scale is not 255.
 */
#include "src/scriptlib/ScreenUtil.h"

#include <algorithm>
#include <string>

#include "engine/android/AndroidJavaClass.h"
#include "engine/android/AndroidJavaException.h"
#include "engine/android/AndroidNativeSide.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

constexpr const char* kSettingsClass = "android.provider.Settings$System";
constexpr const char* kBrightness = "screen_brightness";

AndroidJavaObject currentActivity() {
    AndroidJavaClass player{std::string(AndroidNativeSide::PlayerClassName)};
    AndroidJavaObject activity = AndroidJavaObject::from(player.getStatic("currentActivity"));
    if (activity.isNull()) throw AndroidJavaException("java.lang.NullPointerException: no current activity");
    return activity;
}

AndroidJavaObject contentResolver(const AndroidJavaObject& activity) {
    return AndroidJavaObject::from(activity.call("getContentResolver"));
}

// Applies a window brightness on the interface thread, where the window may be changed.
void setWindowBrightness(const AndroidJavaObject& activity, float value) {
    // The runnable may run after this function has returned, so it holds its own copies of the
    // activity and the value.
    activity.call("runOnUiThread", {JavaValue(JavaValue::Runnable([activity, value] {
                      AndroidJavaObject window = AndroidJavaObject::from(activity.call("getWindow"));
                      AndroidJavaObject attributes = AndroidJavaObject::from(window.call("getAttributes"));
                      attributes.set("screenBrightness", JavaValue(value));
                      // The changed attributes have to be handed back to the window for the new
                      // brightness to be applied.
                      window.call("setAttributes", {JavaValue(attributes.raw())});
                  }))});
}

}  // namespace

void ScreenUtil::SetMaxBrightness(float value) {
    maxBrightness = value;
}

std::int32_t ScreenUtil::TryGetBrightness() {
    AndroidJavaObject activity = currentActivity();
    AndroidJavaClass settings{std::string(kSettingsClass)};
    const std::int32_t value =
        settings.callStatic("getInt", {JavaValue(contentResolver(activity).raw()), JavaValue(kBrightness)})
            .asInt();
    // While maxBrightness is negative, a setting of 400 is returned as 255; once it is 1023, the
    // same setting is returned as 400.
    return maxBrightness < 0.0f ? std::min(value, 255) : value;
}

void ScreenUtil::TrySetActivityBrightness(std::int32_t brightness) {
    const float scale = maxBrightness > 0.0f ? maxBrightness : 255.0f;
    // With the default scale 51 becomes 51 / 255 = 0.2; with maxBrightness at 1020 it becomes
    // 0.05.
    const float target = brightness < 0 ? -1.0f : static_cast<float>(brightness) / scale;
    setWindowBrightness(currentActivity(), target);
}

void ScreenUtil::TrySetSystemBrightness(std::int32_t brightness) {
    AndroidJavaObject activity = currentActivity();
    AndroidJavaObject resolver = contentResolver(activity);
    AndroidJavaClass version{"android.os.Build$VERSION"};
    const std::int32_t sdk = version.getStatic("SDK_INT").asInt();
    AndroidJavaClass settings{std::string(kSettingsClass)};
    if (settings.callStatic("canWrite", {JavaValue(activity.raw())}).asBool()) {
        settings.callStatic("putInt",
                            {JavaValue(resolver.raw()), JavaValue(kBrightness), JavaValue(brightness)});
        // A window brightness set earlier would hide the new system value in this application, so
        // the window is put back to following the system.
        setWindowBrightness(activity, -1.0f);
        return;
    }
    if (sdk <= 22) return;
    AndroidJavaObject intent("android.content.Intent");
    intent.call("setAction", {JavaValue("android.settings.action.MANAGE_WRITE_SETTINGS")});
    AndroidJavaClass uri{"android.net.Uri"};
    const std::string package = activity.call("getPackageName").asString();
    // The package URI names this application, so the settings screen opens on its entry. Nothing
    // is written on this path; the script has to call again once the user has granted the right.
    intent.call("setData", {uri.callStatic("parse", {JavaValue("package:" + package)})});
    activity.call("startActivity", {JavaValue(intent.raw())});
}

QELT_REFLECT(ScreenUtil) {
    cls.staticField("maxBrightness", &ScreenUtil::maxBrightness);
    cls.staticMethod("SetMaxBrightness", &ScreenUtil::SetMaxBrightness);
    cls.staticMethod("TryGetBrightness", &ScreenUtil::TryGetBrightness);
    cls.staticMethod("TrySetActivityBrightness", &ScreenUtil::TrySetActivityBrightness);
    cls.staticMethod("TrySetSystemBrightness", &ScreenUtil::TrySetSystemBrightness);
}

}  // namespace qelt
