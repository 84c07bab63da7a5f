/*
 * Builds sprites and converts their pixel rectangles into texture coordinates. Both factories end
 * in create(), which settles the name and the scale; the coordinates are computed from the
 * texture's current size on each call, not stored.
 */
#include "engine/ui/Sprite.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

Sprite::Sprite(std::string name, std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot,
               float ppu, const Vector4& border)
    : Asset(std::move(name)),
      texture_(std::move(texture)),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(ppu),
      border_(border) {}

// The name is read before the texture is moved into the constructor. A pixelsPerUnit of zero or
// less, or NaN, becomes 100.
std::shared_ptr<Sprite> Sprite::create(std::shared_ptr<Texture2D> texture, const Rect& rect,
                                       const Vector2& pivot, float pixelsPerUnit, const Vector4& border) {
    std::string name = texture ? texture->name() : std::string();
    return std::shared_ptr<Sprite>(new Sprite(std::move(name), std::move(texture), rect, pivot,
                                              pixelsPerUnit > 0.0f ? pixelsPerUnit : 100.0f, border));
}

std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<Texture2D> texture) {
    Rect whole;
    if (texture)
        whole = Rect(0.0f, 0.0f, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    return create(std::move(texture), whole);
}

// Without a usable texture size the whole 0..1 square is returned, which avoids a division by
// zero. A 64x64 rectangle at (64, 32) in a 256x128 texture gives 0.25, 0.25, 0.5, 0.75.
Vector4 Sprite::outerUV() const {
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {0.0f, 0.0f, 1.0f, 1.0f};
    const float w = static_cast<float>(texture_->width());
    const float h = static_cast<float>(texture_->height());
    return {rect_.xMin() / w, rect_.yMin() / h, rect_.xMax() / w, rect_.yMax() / h};
}

// The border is added at the left and bottom and taken off at the right and top. With 16 on each
// side, the 64x64 example in outerUV() gives 0.3125, 0.375, 0.4375, 0.625.
Vector4 Sprite::innerUV() const {
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {0.0f, 0.0f, 1.0f, 1.0f};
    const float w = static_cast<float>(texture_->width());
    const float h = static_cast<float>(texture_->height());
    return {(rect_.xMin() + border_.x) / w, (rect_.yMin() + border_.y) / h, (rect_.xMax() - border_.z) / w,
            (rect_.yMax() - border_.w) / h};
}

QELT_REFLECT(Sprite) {
    cls.base<Asset>();
    cls.property("texture", [](const Sprite& s) { return s.texture().get(); });
    cls.property("rect", &Sprite::rect);
    cls.property("pivot", &Sprite::pivot);
    cls.property("pixelsPerUnit", &Sprite::pixelsPerUnit);
    cls.property("border", &Sprite::border);
    // Scripts pass no scale or border here, so the defaults of create() apply.
    cls.staticMethod("Create", [](std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot) {
        return Sprite::create(std::move(texture), rect, pivot);
    });
}

}  // namespace qelt
