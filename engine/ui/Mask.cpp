/*
 * Decides whether a mask is in force, which screen points it lets through and how many masks lie
 * above a graphic. These answers rest on maskEnabled(), which needs both the mask and a graphic on
 * the same object to be active and enabled.
 */
#include "engine/ui/Mask.h"

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/MaskableGraphic.h"
#include "engine/ui/RectTransformUtility.h"

namespace qelt {

Graphic* Mask::graphic() const {
    return gameObject()->getComponent<Graphic>();
}

bool Mask::maskEnabled() const {
    Graphic* g = graphic();
    return isActiveAndEnabled() && g && g->isActiveAndEnabled();
}

bool Mask::isRaycastLocationValid(const Vector2& screenPoint) const {
    // A mask that is not in force restricts nothing, so it accepts every point.
    if (!maskEnabled()) return true;
    auto* rt = dynamic_cast<RectTransform*>(transform());
    return !rt || RectTransformUtility::rectangleContainsScreenPoint(*rt, screenPoint);
}

Mask* Mask::on(const Graphic& graphic) {
    auto* m = graphic.gameObject()->getComponent<Mask>();
    return m && m->maskEnabled() ? m : nullptr;
}

// Counts from the parent up, so a mask on the graphic's own object is left out. Under two masks,
// one of them with its graphic disabled, the depth is 1.
int Mask::depthOf(const Graphic& graphic) {
    if (auto* m = dynamic_cast<const MaskableGraphic*>(&graphic); !m || !m->maskable()) return 0;
    int depth = 0;
    for (const GameObject* go = graphic.gameObject()->parent(); go; go = go->parent())
        if (auto* m = go->getComponent<Mask>(); m && m->maskEnabled()) ++depth;
    return depth;
}

QELT_REFLECT(Mask) {
    cls.base<Behaviour>();
    cls.component();
    cls.property("showMaskGraphic", &Mask::showMaskGraphic, &Mask::setShowMaskGraphic);
    cls.property("graphic", &Mask::graphic);
    cls.method("MaskEnabled", &Mask::maskEnabled);
    cls.method("IsRaycastLocationValid",
               [](const Mask& m, const Vector2& p) { return m.isRaycastLocationValid(p); });
}

}  // namespace qelt
