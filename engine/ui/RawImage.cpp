/*
 * Draws a texture, or a part of it, as one quad over the element's pixel-adjusted rectangle. A new
 * texture marks everything dirty and a new uvRect only the vertices; onPopulateMesh then builds
 * the quad from the current values.
 */
#include "engine/ui/RawImage.h"

#include <cmath>

#include "engine/assets/Texture2D.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/SharedAsset.h"

namespace qelt {

void RawImage::setTexture(std::shared_ptr<Texture2D> texture) {
    if (texture_ == texture) return;
    texture_ = std::move(texture);
    setAllDirty();
}

void RawImage::setUvRect(const Rect& rect) {
    if (uvRect_ == rect) return;
    uvRect_ = rect;
    setVerticesDirty();
}

void RawImage::setNativeSize() {
    RectTransform* rt = rectTransform();
    if (!texture_ || !rt) return;
    // A 256 by 128 texture with a uvRect 0.5 wide and 1 high gives 128 by 128.
    const float w = std::round(static_cast<float>(texture_->width()) * uvRect_.width);
    const float h = std::round(static_cast<float>(texture_->height()) * uvRect_.height);
    // The size delta is added to the span between the anchors, so they must coincide for it to be
    // the actual size.
    rt->setAnchorMax(rt->anchorMin());
    rt->setSizeDelta(Vector2(w, h));
    setAllDirty();
}

void RawImage::onPopulateMesh(VertexHelper& helper) {
    helper.clear();
    const Rect r = pixelAdjustedRect();
    const Color32 c = color().toColor32();
    const float u0 = uvRect_.xMin(), u1 = uvRect_.xMax(), v0 = uvRect_.yMin(), v1 = uvRect_.yMax();
    helper.addVert(Vector3(r.xMin(), r.yMin(), 0.0f), c, Vector4(u0, v0));
    helper.addVert(Vector3(r.xMin(), r.yMax(), 0.0f), c, Vector4(u0, v1));
    helper.addVert(Vector3(r.xMax(), r.yMax(), 0.0f), c, Vector4(u1, v1));
    helper.addVert(Vector3(r.xMax(), r.yMin(), 0.0f), c, Vector4(u1, v0));
    // Both triangles share the diagonal from vertex 0 to vertex 2 and wind the same way.
    helper.addTriangle(0, 1, 2);
    helper.addTriangle(2, 3, 0);
}

QELT_REFLECT(RawImage) {
    cls.base<MaskableGraphic>();
    cls.component();
    cls.property(
        "texture", [](const RawImage& r) { return r.texture().get(); },
        [](RawImage& r, Texture2D* texture) { r.setTexture(shareAsset(texture)); });
    cls.property("uvRect", &RawImage::uvRect, &RawImage::setUvRect);
}

}  // namespace qelt
