#pragma once

#include "engine/core/Behaviour.h"
#include "engine/ui/ICanvasRaycastFilter.h"

namespace qelt {

class Graphic;

// Clips the elements below it to the shape of the graphic on its own object: the renderer draws
// that graphic into the stencil buffer (and on screen only with showMaskGraphic) and tests the
// elements below against it. Pointer rays hit them only inside the mask's rectangle.
class Mask final : public Behaviour, public ICanvasRaycastFilter {
    QELT_OBJECT(Mask)
public:
    Mask() = default;

    bool showMaskGraphic() const noexcept { return showMaskGraphic_; }
    void setShowMaskGraphic(bool value) noexcept { showMaskGraphic_ = value; }
    Graphic* graphic() const;
    // A mask needs a graphic to draw its shape with.
    bool maskEnabled() const;
    bool isRaycastLocationValid(const Vector2& screenPoint) const override;

    // The enabled mask on `graphic`'s own object, or null.
    static Mask* on(const Graphic& graphic);
    // How many enabled masks lie strictly above `graphic` (the stencil depth it is tested at);
    // 0 when it is not maskable.
    static int depthOf(const Graphic& graphic);

private:
    bool showMaskGraphic_ = true;
};

}  // namespace qelt
