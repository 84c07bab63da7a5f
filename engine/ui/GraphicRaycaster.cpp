/*
 * Collects the elements of one canvas that lie under the pointer and appends them to the results,
 * topmost first. raycast walks the canvas's draw order, drops elements test by test, sorts what is
 * left by draw position and then fills in a result for each. The two priorities come from the
 * canvas's sorting order for an overlay canvas and from the base class otherwise.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransformUtility.h"

namespace qelt {

Canvas* GraphicRaycaster::canvas() const {
    return getComponent<Canvas>();
}

int GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    return c && c->renderMode() == RenderMode::ScreenSpaceOverlay ? c->sortingOrder()
                                                                  : BaseRaycaster::sortOrderPriority();
}

int GraphicRaycaster::renderOrderPriority() const {
    Canvas* c = canvas();
    return c && c->renderMode() == RenderMode::ScreenSpaceOverlay ? c->sortingOrder()
                                                                  : BaseRaycaster::renderOrderPriority();
}

// Falls back to this caster when the canvas, its root or the root's caster is absent, so the
// result is not null.
BaseRaycaster* GraphicRaycaster::rootRaycaster() {
    Canvas* c = canvas();
    if (!c) return this;
    Canvas* root = c->rootCanvas();
    auto* rootCaster = root ? root->getComponent<GraphicRaycaster>() : nullptr;
    return rootCaster ? rootCaster : this;
}

void GraphicRaycaster::raycast(const std::shared_ptr<PointerEventData>& eventData,
                               std::vector<RaycastResult>& results) {
    Canvas* c = canvas();
    if (!c || !eventData || !c->isActiveAndEnabled()) return;
    const Vector2 point = eventData->position;
    std::vector<Graphic*> order;
    c->collectDrawOrder(order);
    struct Hit {
        Graphic* graphic;
        int depth;
    };
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < order.size(); ++i) {
        Graphic* g = order[i];
        // Elements of nested canvases are found by those canvases' own ray casters.
        if (!g->raycastTarget() || g->canvas() != c) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        Vector2 local;
        if (!RectTransformUtility::screenPointToLocalPointInRectangle(*rt, point, local)) continue;
        Rect area = rt->rect();
        const Vector4 pad = g->raycastPadding();
        // Left padding of 10 on a rectangle from 0 to 100 moves the edge to 10, and -10 moves it
        // to -10, so hits outside the drawn rectangle count.
        area = Rect::minMaxRect(area.xMin() + pad.x, area.yMin() + pad.y, area.xMax() - pad.z,
                                area.yMax() - pad.w);
        if (!area.contains(local)) continue;
        // The filter check walks up the parents, so it comes after the cheaper rectangle test.
        if (!g->raycast(point)) continue;
        if (ignoreReversed_) {
            // An element turned away from the viewer shows its back and takes no hits.
            const Vector3 facing = rt->rotation() * Vector3::forward;
            // A half turn about the vertical axis gives -1. An element seen exactly edge-on gives
            // 0 and is skipped as well.
            if (Vector3::dot(Vector3::forward, facing) <= 0.0f) continue;
        }
        // The depth is the place in the full draw order, skipped elements included, so depths may
        // have gaps but agree with Graphic::depth.
        hits.push_back(Hit{g, static_cast<int>(i)});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });
    for (const Hit& h : hits) {
        RaycastResult r;
        r.gameObject = h.graphic->gameObject();
        r.module = this;
        r.distance = 0.0f;
        // The list may already hold results, so the index goes on from its present size instead of
        // starting at 0.
        r.index = static_cast<float>(results.size());
        r.depth = h.depth;
        r.sortingOrder = c->sortingOrder();
        r.screenPosition = point;
        Vector3 world;
        // When the point cannot be projected, worldPosition keeps its initial value and the hit is
        // still reported.
        if (RectTransformUtility::screenPointToWorldPointInRectangle(*h.graphic->rectTransform(), point,
                                                                     world))
            r.worldPosition = world;
        r.worldNormal = h.graphic->rectTransform()->rotation() * Vector3::back;
        results.push_back(r);
    }
}

QELT_REFLECT(GraphicRaycaster) {
    cls.base<BaseRaycaster>();
    cls.component();
    cls.property("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics,
                 &GraphicRaycaster::setIgnoreReversedGraphics);
}

}  // namespace qelt
