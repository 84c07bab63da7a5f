/*
 * Computes a scale factor from the chosen mode, the screen size and its dpi, and passes it with
 * the reference pixels per unit to the canvas on the same object. The work is done in handle,
 * which runs on enabling, on each update, after each setter and from Canvas::forceUpdateCanvases.
 * Disabling the scaler puts the canvas back to fixed defaults.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Canvas.h"

namespace qelt {

float CanvasScaler::computeScaleFactor(float screenWidth, float screenHeight, float dpi) const {
    switch (scaleMode_) {
        case ScaleMode::ConstantPixelSize:
            return scaleFactor_;
        case ScaleMode::ConstantPhysicalSize:
            // A 192 dpi screen with a physical dpi of 96 gives 2. If either is not positive, the
            // constant factor is used instead.
            return dpi > 0.0f && physicalDpi_ > 0.0f ? dpi / physicalDpi_ : scaleFactor_;
        case ScaleMode::ScaleWithScreenSize: {
            // The negated tests also catch NaN, and they keep the divisions below from a zero
            // divisor.
            if (!(referenceResolution_.x > 0.0f) || !(referenceResolution_.y > 0.0f)) return 1.0f;
            const float sx = screenWidth / referenceResolution_.x;
            const float sy = screenHeight / referenceResolution_.y;
            switch (matchMode_) {
                case ScreenMatchMode::Expand:
                    // The smaller ratio keeps the whole reference area visible: 1920x1080 against
                    // 800x600 gives 2.4 and 1.8, so 1.8, and a canvas 600 high and about 1067
                    // wide.
                    return std::min(sx, sy);
                case ScreenMatchMode::Shrink:
                    // The larger ratio keeps the canvas within the reference area: the same screen
                    // gives 2.4 and a canvas of 800x450.
                    return std::max(sx, sy);
                case ScreenMatchMode::MatchWidthOrHeight: {
                    const float m = std::clamp(match_, 0.0f, 1.0f);
                    // Blending logarithms treats doubling and halving evenly: ratios 2 and 0.5 at
                    // a match of 0.5 give (1 - 1) / 2 = 0, so a factor of 1, where a plain average
                    // would give 1.25.
                    const float logWeighted = std::log2(sx) * (1.0f - m) + std::log2(sy) * m;
                    return std::exp2(logWeighted);
                }
            }
            return 1.0f;
        }
    }
    return 1.0f;
}

void CanvasScaler::handle() {
    if (isDestroyed() || !isActiveAndEnabled()) return;
    Canvas* canvas = getComponent<Canvas>();
    // Nested canvases take their root's factor, and world-space ones are not sized by the screen.
    if (!canvas || !canvas->isRootCanvas() || canvas->renderMode() == RenderMode::WorldSpace) return;
    const Screen& screen = gameObject()->engine().screen();
    const float factor = computeScaleFactor(static_cast<float>(screen.width()),
                                            static_cast<float>(screen.height()), screen.dpi());
    // setScaleFactor also places the canvas again, so it is skipped while the factor is unchanged.
    if (std::fabs(canvas->scaleFactor_ - factor) > 1e-6f) canvas->setScaleFactor(factor);
    canvas->setReferencePixelsPerUnit(referencePixelsPerUnit_);
}

// Restores the values a new Canvas starts with, not those it had before the scaler was enabled.
void CanvasScaler::onDisable() {
    if (Canvas* canvas = getComponent<Canvas>()) {
        canvas->setScaleFactor(1.0f);
        canvas->setReferencePixelsPerUnit(100.0f);
    }
}

QELT_REFLECT(CanvasScaler) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<CanvasScaler::ScaleMode>(
        "ScaleMode", {{"ConstantPixelSize", CanvasScaler::ScaleMode::ConstantPixelSize},
                      {"ScaleWithScreenSize", CanvasScaler::ScaleMode::ScaleWithScreenSize},
                      {"ConstantPhysicalSize", CanvasScaler::ScaleMode::ConstantPhysicalSize}});
    cls.enumeration<CanvasScaler::ScreenMatchMode>(
        "ScreenMatchMode", {{"MatchWidthOrHeight", CanvasScaler::ScreenMatchMode::MatchWidthOrHeight},
                            {"Expand", CanvasScaler::ScreenMatchMode::Expand},
                            {"Shrink", CanvasScaler::ScreenMatchMode::Shrink}});
    cls.property("uiScaleMode", &CanvasScaler::uiScaleMode, &CanvasScaler::setUiScaleMode);
    cls.property("scaleFactor", &CanvasScaler::scaleFactor, &CanvasScaler::setScaleFactor);
    cls.property("referenceResolution", &CanvasScaler::referenceResolution,
                 &CanvasScaler::setReferenceResolution);
    cls.property("screenMatchMode", &CanvasScaler::screenMatchMode, &CanvasScaler::setScreenMatchMode);
    cls.property("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight,
                 &CanvasScaler::setMatchWidthOrHeight);
    cls.property("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit,
                 &CanvasScaler::setReferencePixelsPerUnit);
    cls.property("physicalUnitDpi", &CanvasScaler::physicalUnitDpi, &CanvasScaler::setPhysicalUnitDpi);
}

}  // namespace qelt
