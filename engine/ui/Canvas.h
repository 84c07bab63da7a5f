#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Vector2.h"

namespace qelt {

class Graphic;
class RectTransform;

enum class RenderMode : int { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// The root of an interface tree. A root canvas in one of the screen-space modes covers the
// screen: its rectangle is the screen size divided by the scale factor and its world units are
// screen pixels, so ray casts and screen conversions need no camera. Nested canvases group their
// elements; one with overrideSorting starts a draw order of its own, sorted by sortingOrder.
class Canvas final : public Behaviour {
    QELT_OBJECT(Canvas)
public:
    Canvas() = default;
    ~Canvas() override;

    RenderMode renderMode() const noexcept { return renderMode_; }
    void setRenderMode(RenderMode mode);
    // Only a root canvas uses its own scale factor; a nested one reports its root's.
    float scaleFactor() const;
    void setScaleFactor(float factor);
    float referencePixelsPerUnit() const noexcept { return referencePixelsPerUnit_; }
    void setReferencePixelsPerUnit(float value) noexcept { referencePixelsPerUnit_ = value; }
    bool overrideSorting() const noexcept { return overrideSorting_; }
    void setOverrideSorting(bool value) noexcept { overrideSorting_ = value; }
    // A nested canvas without overrideSorting draws at its parent's order.
    int sortingOrder() const;
    void setSortingOrder(int order) noexcept { sortingOrder_ = order; }
    float planeDistance() const noexcept { return planeDistance_; }
    void setPlaneDistance(float value) noexcept { planeDistance_ = value; }
    bool pixelPerfect() const noexcept { return pixelPerfect_; }
    void setPixelPerfect(bool value) noexcept { pixelPerfect_ = value; }

    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // The canvas whose draw order this canvas's elements belong to: the nearest canvas, from this
    // one upwards, that is a root or overrides sorting.
    Canvas* sortingRoot();
    RectTransform* rectTransform() const;

    // Elements drawn in this canvas's draw order, back to front (active and enabled ones only);
    // an element's depth is its index here.
    void collectDrawOrder(std::vector<Graphic*>& out);
    std::vector<Graphic*> graphicsInDrawOrder() {
        std::vector<Graphic*> out;
        collectDrawOrder(out);
        return out;
    }

    // Brings every root canvas in line with the screen and its scaler, as before drawing.
    static void forceUpdateCanvases();
    // Enabled canvases, in the order they were enabled.
    static const std::vector<Canvas*>& activeCanvases();

protected:
    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;
    void onTransformParentChanged() override;

private:
    friend class CanvasScaler;
    void updateRootPlacement();

    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    float scaleFactor_ = 1.0f;
    float referencePixelsPerUnit_ = 100.0f;
    float planeDistance_ = 100.0f;
    int sortingOrder_ = 0;
    bool overrideSorting_ = false;
    bool pixelPerfect_ = false;
};

}  // namespace qelt
