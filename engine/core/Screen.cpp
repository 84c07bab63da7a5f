/*
 * Stores display values, limiting some to a valid range, and publishes them to the reflection
 * registry as static members. Through the registry, orientation, sleepTimeout and brightness can
 * be written, the size changes through SetResolution, and dpi and safeArea can only be read.
 */
#include "engine/core/Screen.h"

#include <algorithm>

#include "engine/core/Engine.h"

namespace qelt {

Screen& Screen::current() {
    return Engine::current().screen();
}

void Screen::setResolution(int width, int height, bool fullScreen) {
    // Negative sizes become 0. The safe area is rebuilt from the limited values, so 1920 by 1080
    // gives (0, 0, 1920, 1080), and an area with cut-outs has to be set again afterwards.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    fullScreen_ = fullScreen;
    safeArea_ = Rect(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_));
}

void Screen::setBrightness(float brightness) noexcept {
    // 1.4 is stored as 1 and -0.2 as 0.
    brightness_ = std::clamp(brightness, 0.0f, 1.0f);
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT_ENUM(ScreenOrientation, "ScreenOrientation") {
    e.values({{"Unknown", ScreenOrientation::Unknown},
              {"Portrait", ScreenOrientation::Portrait},
              {"PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown},
              {"LandscapeLeft", ScreenOrientation::LandscapeLeft},
              {"LandscapeRight", ScreenOrientation::LandscapeRight},
              {"AutoRotation", ScreenOrientation::AutoRotation}});
}

QELT_REFLECT(SleepTimeout) {
    cls.constant("NeverSleep", SleepTimeout::NeverSleep);
    cls.constant("SystemSetting", SleepTimeout::SystemSetting);
}

QELT_REFLECT(Screen) {
    // The screen is looked up on each access, so the bindings follow the current engine.
    auto s = []() -> Screen& { return Screen::current(); };
    cls.staticProperty("width", [s] { return s().width(); });
    cls.staticProperty("height", [s] { return s().height(); });
    cls.staticProperty("dpi", [s] { return s().dpi(); });
    cls.staticProperty("fullScreen", [s] { return s().fullScreen(); });
    cls.staticProperty("safeArea", [s] { return s().safeArea(); });
    cls.staticProperty(
        "orientation", [s] { return s().orientation(); },
        [s](ScreenOrientation o) { s().setOrientation(o); });
    cls.staticProperty(
        "sleepTimeout", [s] { return s().sleepTimeout(); }, [s](int v) { s().setSleepTimeout(v); });
    cls.staticProperty(
        "brightness", [s] { return s().brightness(); }, [s](float v) { s().setBrightness(v); });
    cls.staticMethod("SetResolution", [s](int w, int h, bool full) { s().setResolution(w, h, full); });
}

}  // namespace qelt
