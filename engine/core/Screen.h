#pragma once

#include "engine/math/Rect.h"

namespace qelt {

enum class ScreenOrientation : int {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

// Values of Screen::sleepTimeout besides a number of seconds.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

// The display the game draws to. Headless, it is a set of values the executable or a test
// sets; the renderer and interface read them.
class Screen {
public:
    Screen() = default;
    static Screen& current();

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // Also resets the safe area to the whole screen.
    void setResolution(int width, int height, bool fullScreen = true);
    bool fullScreen() const noexcept { return fullScreen_; }
    float dpi() const noexcept { return dpi_; }
    void setDpi(float dpi) noexcept { dpi_ = dpi; }
    ScreenOrientation orientation() const noexcept { return orientation_; }
    void setOrientation(ScreenOrientation orientation) noexcept { orientation_ = orientation; }
    int sleepTimeout() const noexcept { return sleepTimeout_; }
    void setSleepTimeout(int timeout) noexcept { sleepTimeout_ = timeout; }
    // 0..1; values outside are clamped.
    float brightness() const noexcept { return brightness_; }
    void setBrightness(float brightness) noexcept;
    // The part of the screen not covered by cut-outs, in pixels.
    Rect safeArea() const noexcept { return safeArea_; }
    void setSafeArea(const Rect& area) noexcept { safeArea_ = area; }

private:
    int width_ = 1280;
    int height_ = 720;
    float dpi_ = 96.0f;
    ScreenOrientation orientation_ = ScreenOrientation::LandscapeLeft;
    int sleepTimeout_ = SleepTimeout::SystemSetting;
    float brightness_ = 1.0f;
    bool fullScreen_ = true;
    Rect safeArea_{0.0f, 0.0f, 1280.0f, 720.0f};
};

}  // namespace qelt
