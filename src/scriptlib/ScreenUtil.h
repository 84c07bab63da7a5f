#pragma once

#include <cstdint>

namespace qelt {

// The screen brightness on Android, for the application's window or the whole system, through
// the engine's bridge to the platform classes starting from the current activity. Every failure of
// the bridge (no Android side, a refused call) reaches the calling script as an error.
class ScreenUtil {
public:
    static void SetMaxBrightness(float value);
    // The system setting "screen_brightness"; limited to 255 while maxBrightness is negative.
    static std::int32_t TryGetBrightness();
    // brightness / full scale for the window (-1 for a negative brightness: follow the system),
    // applied on the interface thread.
    static void TrySetActivityBrightness(std::int32_t brightness);
    // Writes the system setting when the application may; otherwise (platform version above 22)
    // opens the screen where the user grants that right.
    static void TrySetSystemBrightness(std::int32_t brightness);

    // The device's full-scale brightness as the scripts set it; any value <= 0 means 255.
    static inline float maxBrightness = -1.0f;
};

}  // namespace qelt
