#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Rect.h"
#include "engine/ui/ICanvasRaycastFilter.h"

namespace qelt {

class Graphic;
class RectTransform;

// Clips the elements below it to its rectangle (the renderer cuts them with a scissor rectangle)
// and lets pointer rays hit them only inside it.
class RectMask2D final : public Behaviour, public ICanvasRaycastFilter {
    QELT_OBJECT(RectMask2D)
public:
    RectMask2D() = default;

    RectTransform* rectTransform() const;
    // The rectangle in world (canvas pixel) space, as an axis-aligned box of its corners.
    Rect canvasRect() const;
    bool isRaycastLocationValid(const Vector2& screenPoint) const override;

    // The intersection of the rect masks above `graphic` in world space; false when none clips
    // it (or it is not maskable).
    static bool clipRectFor(const Graphic& graphic, Rect& clip);

protected:
    void onEnable() override { dirtyBelow(); }
    void onDisable() override { dirtyBelow(); }

private:
    void dirtyBelow() const;
};

}  // namespace qelt
