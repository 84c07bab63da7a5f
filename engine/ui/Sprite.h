#pragma once

#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace qelt {

class Texture2D;

// A part of a texture used as an interface picture: its pixel rectangle, pivot and the border
// that nine-slice drawing keeps unstretched.
class Sprite final : public Asset {
    QELT_OBJECT(Sprite)
public:
    // `rect` is in texture pixels (origin bottom-left); `pivot` is normalised within it.
    static std::shared_ptr<Sprite> create(std::shared_ptr<Texture2D> texture, const Rect& rect,
                                          const Vector2& pivot = Vector2(0.5f, 0.5f),
                                          float pixelsPerUnit = 100.0f, const Vector4& border = Vector4());
    // A sprite over the whole texture, named after it.
    static std::shared_ptr<Sprite> fromTexture(std::shared_ptr<Texture2D> texture);

    const std::shared_ptr<Texture2D>& texture() const noexcept { return texture_; }
    const Rect& rect() const noexcept { return rect_; }
    // Pivot in pixels from the rectangle's corner.
    Vector2 pivot() const noexcept { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    const Vector2& normalizedPivot() const noexcept { return pivot_; }
    float pixelsPerUnit() const noexcept { return pixelsPerUnit_; }
    // Left, bottom, right, top, in pixels.
    const Vector4& border() const noexcept { return border_; }
    // The rectangle in texture coordinates (0..1): xMin, yMin, xMax, yMax.
    Vector4 outerUV() const;
    // The same, inset by the border.
    Vector4 innerUV() const;

private:
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot,
           float ppu, const Vector4& border);
    void releaseContent() noexcept override { texture_.reset(); }

    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_;
    Vector4 border_;
};

}  // namespace qelt
