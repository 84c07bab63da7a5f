#pragma once

namespace qelt {

// The points of a camera's frame where attached command lists run, in frame order.
enum class CameraEvent : int {
    BeforeForwardOpaque = 0,
    AfterForwardOpaque,
    BeforeSkybox,
    AfterSkybox,
    BeforeForwardAlpha,
    AfterForwardAlpha,
    BeforeImageEffects,
    AfterImageEffects,
    AfterEverything,
    Count
};

}  // namespace qelt
