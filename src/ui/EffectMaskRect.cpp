/*
 * Computes the overlap of the masks on this object and its ancestors and writes it to the
 * materials of the renderers below. Init collects both lists and forces a first pass; update then
 * watches the masks, and Recalculate skips the write when the overlap stays the same. The lists
 * are snapshots, so masks or renderers added later need another Init. _checkSet is shared between
 * instances and emptied in lateUpdate.
 */
#include "src/ui/EffectMaskRect.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"

namespace qelt {

// The lists are cleared and _calculate dropped first, so each early return leaves Recalculate and
// update with nothing to do.
void EffectMaskRect::Init() {
    _calculate = false;
    _rectTransformList.clear();
    _rectList.clear();
    _rendererList.clear();
    auto* canvas = gameObject()->getComponentInParent<Canvas>();
    if (!canvas) return;
    _rootCanvas = canvas->rootCanvas();
    // Stencil masks first, then rect masks, each nearest first.
    for (int kind = 0; kind < 2; ++kind) {
        for (GameObject* go = gameObject(); go; go = go->parent()) {
            if (!go->activeInHierarchy()) continue;
            const bool has =
                kind == 0 ? go->getComponent<Mask>() != nullptr : go->getComponent<RectMask2D>() != nullptr;
            if (auto* rt = dynamic_cast<RectTransform*>(go->transform()); has && rt)
                _rectTransformList.emplace_back(rt);
        }
    }
    if (_rectTransformList.empty()) return;
    _calculate = true;
    _lastRect = Rect();
    // Filled in the same order as _rectTransformList, since update compares the two by index.
    for (const auto& rt : _rectTransformList) _rectList.push_back(rt->rect());
    for (Renderer* r : gameObject()->getComponentsInChildren<Renderer>(true)) _rendererList.emplace_back(r);
    Recalculate(true);
}

Rect EffectMaskRect::GetRootCanvasRect(RectTransform* rectTransform) const {
    Canvas* root = _rootCanvas.get();
    if (!rectTransform || !root) return Rect();
    const auto corners = rectTransform->getWorldCorners();
    // Corners 0 and 2 serve as minimum and maximum, which presumes a mask not rotated against the
    // root canvas. The array is shared scratch space, overwritten by each call.
    for (std::size_t i = 0; i < 4; ++i) vec3[i] = root->transform()->inverseTransformPoint(corners[i]);
    return Rect::minMaxRect(vec3[0].x, vec3[0].y, vec3[2].x, vec3[2].y);
}

Rect EffectMaskRect::GetRectIntersect(const Rect& a, const Rect& b) {
    const float xMin = std::max(a.xMin(), b.xMin());
    const float xMax = std::min(a.xMax(), b.xMax());
    const float yMin = std::max(a.yMin(), b.yMin());
    const float yMax = std::min(a.yMax(), b.yMax());
    // For example, x ranges 0..10 and 4..20 give 4..10. Touching edges give a zero-width or
    // zero-height rectangle; disjoint input gives zeros, and intersecting that further gives zeros
    // again.
    if (xMin <= xMax && yMin <= yMax) return Rect::minMaxRect(xMin, yMin, xMax, yMax);
    return Rect(0, 0, 0, 0);
}

void EffectMaskRect::Recalculate(bool force) {
    Canvas* root = _rootCanvas.get();
    if (!root || _rectTransformList.empty()) return;
    Rect r = GetRootCanvasRect(_rectTransformList[0].get());
    for (std::size_t i = 1; i < _rectTransformList.size(); ++i)
        r = GetRectIntersect(r, GetRootCanvasRect(_rectTransformList[i].get()));
    // Compared in root canvas space, so a caller that needs the world bounds written again for an
    // unchanged rectangle has to pass force.
    if (!force && r == _lastRect) return;
    _lastRect = r;
    const Vector3 lo = root->transform()->transformPoint(Vector3(r.xMin(), r.yMin(), 0));
    const Vector3 hi = root->transform()->transformPoint(Vector3(r.xMax(), r.yMax(), 0));
    const Vector4 bound(lo.x, hi.x, lo.y, hi.y);
    for (const auto& renderer : _rendererList)
        if (Renderer* rr = renderer.get())
            if (std::shared_ptr<Material> m = rr->material()) m->setVector("_Bound", bound);
}

void EffectMaskRect::onEnable() {
    // The first enable is skipped because it relies on awake having run Init already.
    if (_isInit) {
        _isInit = false;
        return;
    }
    if (_calculate) {
        // Makes the unforced pass below write any overlap that differs from a default Rect.
        _lastRect = Rect();
        Recalculate(false);
    }
}

void EffectMaskRect::update() {
    if (!UpdateMask || !_calculate) return;
    bool changed = false;
    // There is no early exit after a change: each live mask needs its stored size refreshed and
    // its flag cleared, or a later frame would report the same change again.
    for (std::size_t i = 0; i < _rectTransformList.size(); ++i) {
        RectTransform* rt = _rectTransformList[i].get();
        if (!rt) continue;
        if (!(rt->rect() == _rectList[i])) {
            _rectList[i] = rt->rect();
            changed = true;
        }
        if (rt->hasChanged()) {
            rt->setHasChanged(false);
            _checkSet.insert(rt);
        }
        // Another instance may have taken this frame's change flag first.
        if (_checkSet.count(rt) != 0) changed = true;
    }
    if (changed) Recalculate(false);
}

QELT_REFLECT(EffectMaskRect) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("UpdateMask", &EffectMaskRect::UpdateMask);
    cls.method("Init", &EffectMaskRect::Init);
    cls.method("ReInit", &EffectMaskRect::ReInit);
    cls.method("Recalculate", &EffectMaskRect::Recalculate);
    cls.method("GetRootCanvasRect", &EffectMaskRect::GetRootCanvasRect);
    cls.staticMethod("GetRectIntersect", &EffectMaskRect::GetRectIntersect);
}

}  // namespace qelt
