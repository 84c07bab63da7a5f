/*
 * Keeps each screen-space root canvas matched to the screen and answers which canvas governs an
 * element's scale and draw order. Enabled canvases register in a shared list; forceUpdateCanvases
 * walks it, lets each root's scalers set the scale factor, places the root and then runs the
 * queued layouts. Whether a canvas is a root is not stored but found by walking up the parents on
 * each query, so enabling, disabling or reparenting a canvas above changes the answer at once.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutRebuilder.h"

namespace qelt {

namespace {

std::vector<Canvas*>& enabledCanvases() {
    static std::vector<Canvas*> canvases;
    return canvases;
}

// Disabled and destroyed canvases are skipped, so to the walks below they do not exist.
Canvas* enabledCanvasOn(const GameObject* go) {
    for (std::size_t i = 0; i < go->componentCount(); ++i) {
        auto* c = dynamic_cast<Canvas*>(go->componentAt(i));
        if (c && !c->isDestroyed() && c->isActiveAndEnabled()) return c;
    }
    return nullptr;
}

// Starts at the parent, so a canvas never finds itself. Null here is what makes a canvas a root.
Canvas* enabledCanvasAbove(const GameObject* go) {
    for (const GameObject* p = go->parent(); p; p = p->parent())
        if (Canvas* c = enabledCanvasOn(p)) return c;
    return nullptr;
}

void collectUnder(const GameObject* go, const Canvas* self, std::vector<Graphic*>& out) {
    if (!go->activeInHierarchy()) return;
    // A nested canvas that overrides sorting has its own draw order, so its whole subtree is left
    // out. `self` is exempt because the walk starts on its object and would otherwise end there
    // when it overrides sorting.
    if (Canvas* c = enabledCanvasOn(go); c && c != self && c->overrideSorting()) return;
    for (std::size_t i = 0; i < go->componentCount(); ++i) {
        auto* g = dynamic_cast<Graphic*>(go->componentAt(i));
        if (g && !g->isDestroyed() && g->isActiveAndEnabled()) out.push_back(g);
    }
    // Parents come before their children and earlier siblings before later ones, which gives the
    // back-to-front order.
    for (std::size_t i = 0; i < go->childCount(); ++i) collectUnder(go->childAt(i), self, out);
}

// The tolerance absorbs rounding in computed positions and scales, so tiny differences do not
// cause a write every frame.
bool nearlyEqual(float a, float b) {
    return std::fabs(a - b) <= 1e-4f;
}

}  // namespace

Canvas::~Canvas() {
    std::erase(enabledCanvases(), this);
}

void Canvas::setRenderMode(RenderMode mode) {
    renderMode_ = mode;
    updateRootPlacement();
}

float Canvas::scaleFactor() const {
    if (isRootCanvas()) return scaleFactor_;
    Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
    return root ? root->scaleFactor_ : scaleFactor_;
}

// A nested canvas stores the factor too, but scaleFactor() reports the root's until this canvas
// becomes a root itself.
void Canvas::setScaleFactor(float factor) {
    // Written as a negation so that NaN is replaced as well as zero and negatives;
    // updateRootPlacement divides by this value.
    if (!(factor > 0.0f)) factor = 1.0f;
    scaleFactor_ = factor;
    updateRootPlacement();
}

int Canvas::sortingOrder() const {
    if (overrideSorting_ || isRootCanvas()) return sortingOrder_;
    Canvas* above = enabledCanvasAbove(gameObject());
    // Recurses upwards: a nested canvas set to 5 without overrideSorting, under a root set to 2,
    // reports 2.
    return above ? above->sortingOrder() : sortingOrder_;
}

bool Canvas::isRootCanvas() const {
    return enabledCanvasAbove(gameObject()) == nullptr;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    // Does not stop at the first canvas found: the last one reached is the outermost.
    for (Canvas* c = enabledCanvasAbove(gameObject()); c; c = enabledCanvasAbove(c->gameObject())) root = c;
    return root;
}

Canvas* Canvas::sortingRoot() {
    Canvas* c = this;
    while (!c->overrideSorting_) {
        Canvas* above = enabledCanvasAbove(c->gameObject());
        if (!above) break;
        c = above;
    }
    return c;
}

RectTransform* Canvas::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

void Canvas::collectDrawOrder(std::vector<Graphic*>& out) {
    out.clear();
    // Starting from the sorting root means a nested canvas without overrideSorting gets the whole
    // shared order, including elements outside itself.
    collectUnder(sortingRoot()->gameObject(), sortingRoot(), out);
}

void Canvas::forceUpdateCanvases() {
    // Works on a copy, so that a canvas enabled or disabled during the loop does not invalidate
    // the iteration.
    std::vector<Canvas*> canvases = enabledCanvases();
    for (Canvas* c : canvases) {
        if (c->isDestroyed() || !c->isRootCanvas()) continue;
        // Scalers run before placement, because the rectangle's size depends on the scale factor
        // they set.
        for (auto* scaler : c->getComponents<CanvasScaler>())
            if (scaler->isActiveAndEnabled()) scaler->handle();
        c->updateRootPlacement();
    }
    // Then the queued layouts, in the canvases' current sizes: they are drawn as laid out.
    LayoutRebuilder::rebuildAll();
}

const std::vector<Canvas*>& Canvas::activeCanvases() {
    return enabledCanvases();
}

void Canvas::onEnable() {
    auto& list = enabledCanvases();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    updateRootPlacement();
}

void Canvas::onDisable() {
    std::erase(enabledCanvases(), this);
}

void Canvas::lateUpdate() {
    updateRootPlacement();
}

void Canvas::onTransformParentChanged() {
    updateRootPlacement();
}

// Does nothing for world-space, nested or disabled canvases, which keep the rectangle they have.
// Each value is compared before it is written, so a canvas already in place makes no setter calls.
void Canvas::updateRootPlacement() {
    if (isDestroyed() || renderMode_ == RenderMode::WorldSpace || !isActiveAndEnabled() || !isRootCanvas())
        return;
    RectTransform* rt = rectTransform();
    if (!rt) return;
    const Screen& screen = gameObject()->engine().screen();
    const float w = static_cast<float>(screen.width());
    const float h = static_cast<float>(screen.height());
    // On a 1920x1080 screen with factor 2 the rectangle is 960x540, and the local scale of 2 below
    // brings it back to 1920x1080.
    const Vector2 size(w / scaleFactor_, h / scaleFactor_);
    // With both anchors on one point, sizeDelta is the rectangle's size itself, whatever the
    // parent's size.
    if (rt->anchorMin() != Vector2::zero) rt->setAnchorMin(Vector2::zero);
    if (rt->anchorMax() != Vector2::zero) rt->setAnchorMax(Vector2::zero);
    if (rt->pivot() != Vector2(0.5f, 0.5f)) rt->setPivot(Vector2(0.5f, 0.5f));
    if (rt->sizeDelta() != size) rt->setSizeDelta(size);
    const Vector3 scale(scaleFactor_, scaleFactor_, 1.0f);
    const Vector3 scaleNow = rt->localScale();
    if (!nearlyEqual(scaleNow.x, scale.x) || !nearlyEqual(scaleNow.y, scale.y) ||
        !nearlyEqual(scaleNow.z, 1.0f))
        rt->setLocalScale(scale);
    if (!(rt->localRotation() == Quaternion::identity)) rt->setLocalRotation(Quaternion::identity);
    // With the pivot in the middle, this puts the rectangle's lower left corner at the world
    // origin: (960, 540) for a 1920x1080 screen.
    const Vector3 centre(w * 0.5f, h * 0.5f, 0.0f);
    const Vector3 at = rt->position();
    if (!nearlyEqual(at.x, centre.x) || !nearlyEqual(at.y, centre.y) || !nearlyEqual(at.z, 0.0f))
        rt->setPosition(centre);
}

QELT_REFLECT_ENUM(RenderMode, "RenderMode") {
    e.value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
        .value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
        .value("WorldSpace", RenderMode::WorldSpace);
}

QELT_REFLECT(Canvas) {
    cls.base<Behaviour>();
    cls.component();
    cls.property("renderMode", &Canvas::renderMode, &Canvas::setRenderMode);
    cls.property("scaleFactor", &Canvas::scaleFactor, &Canvas::setScaleFactor);
    cls.property("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit,
                 &Canvas::setReferencePixelsPerUnit);
    cls.property("overrideSorting", &Canvas::overrideSorting, &Canvas::setOverrideSorting);
    cls.property("sortingOrder", &Canvas::sortingOrder, &Canvas::setSortingOrder);
    cls.property("planeDistance", &Canvas::planeDistance, &Canvas::setPlaneDistance);
    cls.property("pixelPerfect", &Canvas::pixelPerfect, &Canvas::setPixelPerfect);
    // Registered without a setter, as is rootCanvas: both follow from the hierarchy.
    cls.property("isRootCanvas", &Canvas::isRootCanvas);
    cls.property("rootCanvas", &Canvas::rootCanvas);
    cls.staticMethod("ForceUpdateCanvases", &Canvas::forceUpdateCanvases);
}

}  // namespace qelt
