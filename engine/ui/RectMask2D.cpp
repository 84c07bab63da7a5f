/*
 * Works out the rectangle that rect masks leave visible of a graphic and limits pointer hits to a
 * mask's own box. canvasRect boxes the transform's corners; clipRectFor climbs the parents and
 * intersects the boxes of the active masks. Enabling or disabling a mask marks the graphics below
 * it for a vertex rebuild.
 */
#include "engine/ui/RectMask2D.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/MaskableGraphic.h"

namespace qelt {

RectTransform* RectMask2D::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

Rect RectMask2D::canvasRect() const {
    RectTransform* rt = rectTransform();
    if (!rt) return Rect();
    const auto corners = rt->getWorldCorners();
    float xMin = corners[0].x, xMax = xMin, yMin = corners[0].y, yMax = yMin;
    // A rotated rectangle yields a box larger than itself: a 100 by 100 square turned by 45
    // degrees gives about 141 by 141.
    for (const Vector3& c : corners) {
        xMin = std::min(xMin, c.x);
        xMax = std::max(xMax, c.x);
        yMin = std::min(yMin, c.y);
        yMax = std::max(yMax, c.y);
    }
    return Rect::minMaxRect(xMin, yMin, xMax, yMax);
}

bool RectMask2D::isRaycastLocationValid(const Vector2& screenPoint) const {
    return canvasRect().contains(screenPoint);
}

bool RectMask2D::clipRectFor(const Graphic& graphic, Rect& clip) {
    if (auto* m = dynamic_cast<const MaskableGraphic*>(&graphic); !m || !m->maskable()) return false;
    bool clipped = false;
    // A mask does not clip its own object's graphic, as with the usual toolkit.
    for (const GameObject* go = graphic.gameObject()->parent(); go; go = go->parent()) {
        auto* mask = go->getComponent<RectMask2D>();
        if (!mask || !mask->isActiveAndEnabled()) continue;
        const Rect r = mask->canvasRect();
        // The first mask found sets clip outright, since its value on entry means nothing. When no
        // mask applies, clip is left untouched.
        if (!clipped) {
            clip = r;
            clipped = true;
        } else {
            const float xMin = std::max(clip.xMin(), r.xMin()), yMin = std::max(clip.yMin(), r.yMin());
            // The far edge is held at or beyond the near one, so masks that do not overlap give an
            // empty rectangle, not a negative one. Spans 0 to 10 and 20 to 30 give 20 to 20, and
            // the graphic still counts as clipped.
            const float xMax = std::max(xMin, std::min(clip.xMax(), r.xMax()));
            const float yMax = std::max(yMin, std::min(clip.yMax(), r.yMax()));
            clip = Rect::minMaxRect(xMin, yMin, xMax, yMax);
        }
    }
    return clipped;
}

void RectMask2D::dirtyBelow() const {
    for (Graphic* g : gameObject()->getComponentsInChildren<Graphic>()) g->setVerticesDirty();
}

QELT_REFLECT(RectMask2D) {
    cls.base<Behaviour>();
    cls.component();
    cls.property("rectTransform", &RectMask2D::rectTransform);
    cls.property("canvasRect", &RectMask2D::canvasRect);
    cls.method("IsRaycastLocationValid",
               [](const RectMask2D& m, const Vector2& p) { return m.isRaycastLocationValid(p); });
}

}  // namespace qelt
