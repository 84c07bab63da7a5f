/*
 * Builds an element's mesh when it is asked for, runs the fades of its tint and lets filters veto
 * pointer hits. Setters only mark the vertices dirty; mesh() then calls rebuild, which fills the
 * helper, passes it through the modifiers and remembers the rectangle it was built for. A layout
 * change also queues the element with LayoutRebuilder. crossFadeColor sets up a fade that update
 * carries on; it changes only the renderer colour, so a fade does not cause the mesh to be
 * rebuilt.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <utility>

#include "engine/assets/Texture2D.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ICanvasRaycastFilter.h"
#include "engine/ui/LayoutRebuilder.h"

namespace qelt {

Graphic::~Graphic() = default;

void Graphic::setColor(const Color& color) {
    // Setting the same colour again keeps the mesh that is already built.
    if (color_ == color) return;
    color_ = color;
    setVerticesDirty();
}

RectTransform* Graphic::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

// A disabled canvas is passed over and the search goes on above it, so the result can change
// whenever a canvas is switched on or off.
Canvas* Graphic::canvas() const {
    for (const GameObject* go = gameObject(); go; go = go->parent()) {
        for (std::size_t i = 0; i < go->componentCount(); ++i) {
            auto* c = dynamic_cast<Canvas*>(go->componentAt(i));
            if (c && !c->isDestroyed() && c->isActiveAndEnabled()) return c;
        }
    }
    return nullptr;
}

// Each call collects the whole draw order of the canvas and searches it, so the cost grows with
// the number of elements; avoid calling it in a loop over them.
int Graphic::depth() const {
    Canvas* c = canvas();
    if (!c || !isActiveAndEnabled()) return -1;
    std::vector<Graphic*> order;
    c->collectDrawOrder(order);
    auto it = std::find(order.begin(), order.end(), this);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

void Graphic::crossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha,
                             bool useRGB) {
    if (!useRGB && !useAlpha) return;
    // The channels not faded stay as they are for the whole fade.
    Color next = rendererColor_;
    if (useRGB) {
        next.r = target.r;
        next.g = target.g;
        next.b = target.b;
    }
    if (useAlpha) next.a = target.a;
    // With no time to fade, nothing to change or an inactive element, the colour is set at once.
    // This also ends a fade that was running.
    if (duration <= 0.0f || next == rendererColor_ || !isActiveAndEnabled()) {
        fade_.running = false;
        rendererColor_ = next;
        return;
    }
    // A zero or negative duration does not get this far, so update can divide by it. Starting from
    // the present tint avoids a jump when one fade replaces another.
    fade_ = Fade{rendererColor_, next, duration, 0.0f, ignoreTimeScale, true};
}

void Graphic::update() {
    if (!fade_.running) return;
    const Time& time = Time::current();
    fade_.elapsed += static_cast<float>(fade_.ignoreTimeScale ? time.unscaledDeltaTime() : time.deltaTime());
    // A late frame may overshoot: 0.6 seconds into a fade of 0.5 gives 1.2, which is cut to 1.
    const float t = std::min(1.0f, fade_.elapsed / fade_.duration);
    rendererColor_ = Color::lerp(fade_.from, fade_.to, t);
    if (t >= 1.0f) {
        // The target is stored exactly, so no rounding from the interpolation remains.
        rendererColor_ = fade_.to;
        fade_.running = false;
    }
}

void Graphic::crossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    // The white is a filler: with useRGB false only the alpha is read.
    crossFadeColor(Color(1.0f, 1.0f, 1.0f, alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::setVerticesDirty() {
    verticesDirty_ = true;
}

void Graphic::setLayoutDirty() {
    verticesDirty_ = true;
    LayoutRebuilder::markLayoutForRebuild(rectTransform());
}

const UIMesh& Graphic::mesh() {
    // Comparing the rectangles also catches a size change that marked nothing dirty.
    if (verticesDirty_ || !(pixelAdjustedRect() == builtRect_)) rebuild();
    return mesh_;
}

void Graphic::rebuild() {
    // The last mesh's storage is reused: an element rebuilt every frame allocates nothing.
    VertexHelper helper(std::move(mesh_.vertices), std::move(mesh_.indices));
    onPopulateMesh(helper);
    // Modifiers run in component order and each works on what the one before left, so reordering
    // components can change the mesh. Disabled ones are skipped.
    for (std::size_t i = 0; i < gameObject()->componentCount(); ++i) {
        Component* c = gameObject()->componentAt(i);
        auto* modifier = dynamic_cast<IMeshModifier*>(c);
        if (!modifier || c->isDestroyed()) continue;
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
        modifier->modifyMesh(helper);
    }
    // The helper is done with: its lists become the mesh without a copy.
    mesh_.vertices = std::move(helper.mutableVertices());
    mesh_.indices = std::move(helper.mutableIndices());
    builtRect_ = pixelAdjustedRect();
    // Cleared last, so a dirty mark set while the mesh is being built does not cause another
    // rebuild.
    verticesDirty_ = false;
}

// Asks the filters on this object and then on each parent; a single refusal ends the search.
// Disabled filters have no say.
bool Graphic::raycast(const Vector2& screenPoint) const {
    if (!isActiveAndEnabled()) return false;
    for (const GameObject* go = gameObject(); go; go = go->parent()) {
        bool stopAfterThis = false;
        for (std::size_t i = 0; i < go->componentCount(); ++i) {
            Component* c = go->componentAt(i);
            if (c->isDestroyed()) continue;
            // A canvas that sorts on its own cuts off the filters above it. The flag only takes
            // effect after the loop, so filters on the canvas's own object are still asked,
            // whatever their place among the components.
            if (auto* canvas = dynamic_cast<Canvas*>(c);
                canvas && canvas->isActiveAndEnabled() && canvas->overrideSorting())
                stopAfterThis = true;
            auto* filter = dynamic_cast<ICanvasRaycastFilter*>(c);
            if (!filter) continue;
            if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
            if (!filter->isRaycastLocationValid(screenPoint)) return false;
        }
        if (stopAfterThis) break;
    }
    return true;
}

void Graphic::onPopulateMesh(VertexHelper& helper) {
    const Rect r = pixelAdjustedRect();
    const Color32 c = color_.toColor32();
    helper.clear();
    // Corners go lower left, upper left, upper right, lower right, and the two triangles share the
    // diagonal from 0 to 2. The Vector4 runs from 0 to 1 across the rectangle, whatever its size.
    helper.addVert(Vector3(r.xMin(), r.yMin(), 0.0f), c, Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    helper.addVert(Vector3(r.xMin(), r.yMax(), 0.0f), c, Vector4(0.0f, 1.0f, 0.0f, 0.0f));
    helper.addVert(Vector3(r.xMax(), r.yMax(), 0.0f), c, Vector4(1.0f, 1.0f, 0.0f, 0.0f));
    helper.addVert(Vector3(r.xMax(), r.yMin(), 0.0f), c, Vector4(1.0f, 0.0f, 0.0f, 0.0f));
    helper.addTriangle(0, 1, 2);
    helper.addTriangle(2, 3, 0);
}

Rect Graphic::pixelAdjustedRect() const {
    RectTransform* rt = rectTransform();
    return rt ? rt->rect() : Rect();
}

QELT_REFLECT(Graphic) {
    cls.base<Behaviour>();
    cls.property("color", &Graphic::color, &Graphic::setColor);
    cls.property("raycastTarget", &Graphic::raycastTarget, &Graphic::setRaycastTarget);
    cls.property("raycastPadding", &Graphic::raycastPadding, &Graphic::setRaycastPadding);
    cls.property("rectTransform", &Graphic::rectTransform);
    cls.property("canvas", &Graphic::canvas);
    cls.property("depth", &Graphic::depth);
    cls.property("mainTexture", [](const Graphic& g) { return g.mainTexture().get(); });
    cls.method("SetNativeSize", &Graphic::setNativeSize);
    cls.method("SetVerticesDirty", &Graphic::setVerticesDirty);
    cls.method("SetLayoutDirty", &Graphic::setLayoutDirty);
    cls.method("SetAllDirty", &Graphic::setAllDirty);
    // A lambda is needed because a member pointer does not carry default arguments; useRGB stays
    // true here.
    cls.method("CrossFadeColor", [](Graphic& g, const Color& c, float d, bool its, bool ua) {
        g.crossFadeColor(c, d, its, ua);
    });
    cls.method("CrossFadeAlpha", &Graphic::crossFadeAlpha);
    cls.property("canvasRendererColor", &Graphic::canvasRendererColor);
    cls.property("isFading", &Graphic::isFading);
}

}  // namespace qelt
