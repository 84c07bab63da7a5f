/*
 * Builds the mesh of a UI picture from the sprite in effect, which is the override sprite when set
 * and the plain one otherwise. Setters store a value and mark what has to be rebuilt: a new sprite
 * dirties everything, while a change of shape or fill dirties only the vertices. onPopulateMesh
 * later takes the rectangle from drawingRect and picks the simple, sliced or filled routine by
 * type, and those append their rectangles through addQuad. The reflection block also accepts a
 * texture where a sprite is expected.
 */
#include "engine/ui/Image.h"

#include <algorithm>

#include "engine/assets/Texture2D.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/SharedAsset.h"
#include "engine/ui/Sprite.h"

namespace qelt {

namespace {
// Turns a reflected object into a sprite: a sprite is shared as it is, a texture goes through
// Sprite::fromTexture, and null or another type gives null, which clears the picture.
std::shared_ptr<Sprite> spriteOf(Object* picture) {
    if (auto* sprite = dynamic_cast<Sprite*>(picture)) return shareAsset(sprite);
    if (auto* texture = dynamic_cast<Texture2D*>(picture)) return Sprite::fromTexture(shareAsset(texture));
    return nullptr;
}
}  // namespace

void Image::setSprite(std::shared_ptr<Sprite> sprite) {
    if (sprite_ == sprite) return;
    sprite_ = std::move(sprite);
    setAllDirty();
}

void Image::setOverrideSprite(std::shared_ptr<Sprite> sprite) {
    if (overrideSprite_ == sprite) return;
    overrideSprite_ = std::move(sprite);
    setAllDirty();
}

void Image::setType(Type type) {
    type_ = type;
    setVerticesDirty();
}

void Image::setPreserveAspect(bool value) {
    preserveAspect_ = value;
    setVerticesDirty();
}

void Image::setFillCenter(bool value) {
    fillCenter_ = value;
    setVerticesDirty();
}

void Image::setFillMethod(FillMethod method) {
    fillMethod_ = method;
    // The number means a different edge for each straight method (1 is Right for Horizontal, Top
    // for Vertical), so an old origin is not carried over. Callers have to set the method before
    // the origin.
    fillOrigin_ = 0;
    setVerticesDirty();
}

void Image::setFillAmount(float amount) {
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
    setVerticesDirty();
}

void Image::setFillClockwise(bool value) {
    fillClockwise_ = value;
    setVerticesDirty();
}

void Image::setFillOrigin(int origin) {
    fillOrigin_ = origin;
    setVerticesDirty();
}

std::shared_ptr<Texture2D> Image::mainTexture() const {
    const auto& s = overrideSprite();
    return s ? s->texture() : nullptr;
}

// Border components are distances from the left (x), bottom (y), right (z) and top (w) edges, as
// populateSliced applies them; one positive side is enough.
bool Image::hasBorder() const {
    const auto& s = overrideSprite();
    if (!s) return false;
    const Vector4& b = s->border();
    return b.x > 0.0f || b.y > 0.0f || b.z > 0.0f || b.w > 0.0f;
}

void Image::setNativeSize() {
    const auto& s = overrideSprite();
    RectTransform* rt = rectTransform();
    if (!s || !rt) return;
    // Collapses the anchors to one point, so that sizeDelta is the element's full size and not an
    // offset from a stretched one.
    rt->setAnchorMax(rt->anchorMin());
    rt->setSizeDelta(Vector2(s->rect().width, s->rect().height));
    setAllDirty();
}

// Shrinks one side of the rectangle to match the sprite's proportions, and the pivot decides how
// the freed space is split. A 200 by 100 rectangle with a square sprite and pivot 0.5 becomes 100
// wide and moves 50 to the right.
Rect Image::drawingRect() const {
    Rect r = pixelAdjustedRect();
    const auto& s = overrideSprite();
    if (!preserveAspect_ || !s || s->rect().width <= 0.0f || s->rect().height <= 0.0f || r.width <= 0.0f ||
        r.height <= 0.0f)
        return r;
    const float spriteRatio = s->rect().width / s->rect().height;
    const float rectRatio = r.width / r.height;
    const Vector2 pivot = rectTransform()->pivot();
    if (spriteRatio > rectRatio) {
        const float old = r.height;
        r.height = r.width / spriteRatio;
        r.y += (old - r.height) * pivot.y;
    } else {
        const float old = r.width;
        r.width = r.height * spriteRatio;
        r.x += (old - r.width) * pivot.x;
    }
    return r;
}

void Image::addQuad(VertexHelper& helper, const Vector2& posMin, const Vector2& posMax, const Vector2& uvMin,
                    const Vector2& uvMax) const {
    // Indices are relative to the vertices already present, so quads can be appended one after
    // another. Corners run bottom left, top left, top right, bottom right, and the two triangles
    // share the diagonal from the first to the third.
    const int start = helper.currentVertCount();
    const Color32 c = color().toColor32();
    helper.addVert(Vector3(posMin.x, posMin.y, 0.0f), c, Vector4(uvMin.x, uvMin.y));
    helper.addVert(Vector3(posMin.x, posMax.y, 0.0f), c, Vector4(uvMin.x, uvMax.y));
    helper.addVert(Vector3(posMax.x, posMax.y, 0.0f), c, Vector4(uvMax.x, uvMax.y));
    helper.addVert(Vector3(posMax.x, posMin.y, 0.0f), c, Vector4(uvMax.x, uvMin.y));
    helper.addTriangle(start, start + 1, start + 2);
    helper.addTriangle(start + 2, start + 3, start);
}

void Image::populateSimple(VertexHelper& helper, const Rect& r) const {
    const auto& s = overrideSprite();
    const Vector4 uv = s ? s->outerUV() : Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    addQuad(helper, r.min(), r.max(), Vector2(uv.x, uv.y), Vector2(uv.z, uv.w));
}

// Cuts the rectangle into a 3 by 3 grid whose corners keep the border's size while the middle row
// and column stretch. It uses the sprite without a test, because onPopulateMesh has dealt with a
// missing one before calling it.
void Image::populateSliced(VertexHelper& helper, const Rect& r) const {
    const auto& s = overrideSprite();
    const Vector4 outer = s->outerUV();
    const Vector4 inner = s->innerUV();
    Vector4 border = s->border();
    // Borders wider than the rectangle shrink in proportion, as the usual toolkit does.
    const float bw = border.x + border.z;
    const float bh = border.y + border.w;
    // Borders of 30 and 10 in a width of 20 give k = 0.5 and become 15 and 5, so the left and
    // right strips meet and do not overlap.
    if (bw > r.width && bw > 0.0f) {
        const float k = r.width / bw;
        border.x *= k;
        border.z *= k;
    }
    if (bh > r.height && bh > 0.0f) {
        const float k = r.height / bh;
        border.y *= k;
        border.w *= k;
    }
    // Position and texture cuts pair up by index: cell x spans xs[x] to xs[x + 1] in the rectangle
    // and us[x] to us[x + 1] in the texture.
    const float xs[4] = {r.xMin(), r.xMin() + border.x, r.xMax() - border.z, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + border.y, r.yMax() - border.w, r.yMax()};
    const float us[4] = {outer.x, inner.x, inner.z, outer.z};
    const float vs[4] = {outer.y, inner.y, inner.w, outer.w};
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            if (!fillCenter_ && x == 1 && y == 1) continue;
            // Skips cells without area, such as the strip of a zero border or the middle after the
            // borders were shrunk.
            if (xs[x + 1] - xs[x] <= 0.0f || ys[y + 1] - ys[y] <= 0.0f) continue;
            addQuad(helper, Vector2(xs[x], ys[y]), Vector2(xs[x + 1], ys[y + 1]), Vector2(us[x], vs[y]),
                    Vector2(us[x + 1], vs[y + 1]));
        }
    }
}

void Image::populateFilled(VertexHelper& helper, const Rect& r) const {
    if (fillAmount_ <= 0.0f) return;
    const auto& s = overrideSprite();
    const Vector4 uv = s ? s->outerUV() : Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    Vector2 pMin = r.min(), pMax = r.max();
    Vector2 uvMin(uv.x, uv.y), uvMax(uv.z, uv.w);
    if (fillMethod_ == FillMethod::Horizontal) {
        // The texture range is cut by the same fraction as the rectangle, so the picture is
        // uncovered, not squeezed. For x from 0 to 200 and amount 0.25, Left keeps 0 to 50 and
        // Right keeps 150 to 200; an origin other than Right counts as Left.
        const float cut = (pMax.x - pMin.x) * fillAmount_;
        const float uvCut = (uvMax.x - uvMin.x) * fillAmount_;
        if (fillOrigin_ == static_cast<int>(OriginHorizontal::Right)) {
            pMin.x = pMax.x - cut;
            uvMin.x = uvMax.x - uvCut;
        } else {
            pMax.x = pMin.x + cut;
            uvMax.x = uvMin.x + uvCut;
        }
    } else if (fillMethod_ == FillMethod::Vertical) {
        const float cut = (pMax.y - pMin.y) * fillAmount_;
        const float uvCut = (uvMax.y - uvMin.y) * fillAmount_;
        if (fillOrigin_ == static_cast<int>(OriginVertical::Top)) {
            pMin.y = pMax.y - cut;
            uvMin.y = uvMax.y - uvCut;
        } else {
            pMax.y = pMin.y + cut;
            uvMax.y = uvMin.y + uvCut;
        }
    }
    // Radial fills are drawn whole until a drawing backend needs their wedge geometry.
    addQuad(helper, pMin, pMax, uvMin, uvMax);
}

void Image::onPopulateMesh(VertexHelper& helper) {
    helper.clear();
    const Rect r = drawingRect();
    // Without a sprite the base class draws the element, so the routines below can count on having
    // one.
    if (!overrideSprite()) {
        Graphic::onPopulateMesh(helper);
        return;
    }
    switch (type_) {
        case Type::Sliced:
            if (hasBorder())
                populateSliced(helper, r);
            else
                populateSimple(helper, r);
            break;
        case Type::Filled:
            populateFilled(helper, r);
            break;
        case Type::Simple:
        case Type::Tiled:
            // Tiling repeats the picture in the shader's UV space; its quad is the same.
            populateSimple(helper, r);
            break;
    }
}

QELT_REFLECT(Image) {
    cls.base<MaskableGraphic>();
    cls.component();
    cls.enumeration<Image::Type>("Type", {{"Simple", Image::Type::Simple},
                                          {"Sliced", Image::Type::Sliced},
                                          {"Tiled", Image::Type::Tiled},
                                          {"Filled", Image::Type::Filled}});
    cls.enumeration<Image::FillMethod>("FillMethod", {{"Horizontal", Image::FillMethod::Horizontal},
                                                      {"Vertical", Image::FillMethod::Vertical},
                                                      {"Radial90", Image::FillMethod::Radial90},
                                                      {"Radial180", Image::FillMethod::Radial180},
                                                      {"Radial360", Image::FillMethod::Radial360}});
    // Templates may name a texture of their bundle as the picture: it is shown whole.
    cls.property(
        "sprite", [](const Image& i) { return i.sprite().get(); },
        [](Image& i, Object* picture) { i.setSprite(spriteOf(picture)); });
    // Reads back the sprite in effect, so it returns the plain sprite while no override is set.
    cls.property(
        "overrideSprite", [](const Image& i) { return i.overrideSprite().get(); },
        [](Image& i, Object* picture) { i.setOverrideSprite(spriteOf(picture)); });
    cls.property("type", &Image::type, &Image::setType);
    cls.property("preserveAspect", &Image::preserveAspect, &Image::setPreserveAspect);
    cls.property("fillCenter", &Image::fillCenter, &Image::setFillCenter);
    cls.property("fillMethod", &Image::fillMethod, &Image::setFillMethod);
    cls.property("fillAmount", &Image::fillAmount, &Image::setFillAmount);
    cls.property("fillClockwise", &Image::fillClockwise, &Image::setFillClockwise);
    cls.property("fillOrigin", &Image::fillOrigin, &Image::setFillOrigin);
    cls.property("hasBorder", &Image::hasBorder);
}

}  // namespace qelt
