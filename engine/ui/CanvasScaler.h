#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Vector2.h"

namespace qelt {

class Canvas;

// Sets the scale factor of the root canvas on its scene object from the screen size, so that
// interface layouts made for one resolution fit others.
class CanvasScaler final : public Behaviour {
    QELT_OBJECT(CanvasScaler)
public:
    enum class ScaleMode : int { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode : int { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    CanvasScaler() = default;

    ScaleMode uiScaleMode() const noexcept { return scaleMode_; }
    void setUiScaleMode(ScaleMode mode) {
        scaleMode_ = mode;
        handle();
    }
    float scaleFactor() const noexcept { return scaleFactor_; }
    void setScaleFactor(float factor) {
        scaleFactor_ = factor;
        handle();
    }
    Vector2 referenceResolution() const noexcept { return referenceResolution_; }
    void setReferenceResolution(const Vector2& resolution) {
        referenceResolution_ = resolution;
        handle();
    }
    ScreenMatchMode screenMatchMode() const noexcept { return matchMode_; }
    void setScreenMatchMode(ScreenMatchMode mode) {
        matchMode_ = mode;
        handle();
    }
    // 0 matches the width, 1 the height, values between blend logarithmically.
    float matchWidthOrHeight() const noexcept { return match_; }
    void setMatchWidthOrHeight(float match) {
        match_ = match;
        handle();
    }
    float referencePixelsPerUnit() const noexcept { return referencePixelsPerUnit_; }
    void setReferencePixelsPerUnit(float value) {
        referencePixelsPerUnit_ = value;
        handle();
    }
    float physicalUnitDpi() const noexcept { return physicalDpi_; }
    void setPhysicalUnitDpi(float dpi) {
        physicalDpi_ = dpi;
        handle();
    }

    // The scale factor these settings give for a screen of that size.
    float computeScaleFactor(float screenWidth, float screenHeight, float dpi) const;
    // Applies the settings to the canvas now.
    void handle();

protected:
    void onEnable() override { handle(); }
    void onDisable() override;
    void update() override { handle(); }

private:
    ScaleMode scaleMode_ = ScaleMode::ConstantPixelSize;
    float scaleFactor_ = 1.0f;
    Vector2 referenceResolution_{800.0f, 600.0f};
    ScreenMatchMode matchMode_ = ScreenMatchMode::MatchWidthOrHeight;
    float match_ = 0.0f;
    float referencePixelsPerUnit_ = 100.0f;
    float physicalDpi_ = 96.0f;
};

}  // namespace qelt
