#pragma once

#include <memory>

#include "engine/math/Rect.h"
#include "engine/ui/MaskableGraphic.h"

namespace qelt {

// An element that shows a whole texture (or the part of it in uvRect).
class RawImage : public MaskableGraphic {
    QELT_OBJECT(RawImage)
public:
    RawImage() = default;

    const std::shared_ptr<Texture2D>& texture() const noexcept { return texture_; }
    void setTexture(std::shared_ptr<Texture2D> texture);
    const Rect& uvRect() const noexcept { return uvRect_; }
    void setUvRect(const Rect& rect);

    std::shared_ptr<Texture2D> mainTexture() const override { return texture_; }
    // The texture's size times the uvRect's size.
    void setNativeSize() override;

protected:
    void onPopulateMesh(VertexHelper& helper) override;

private:
    std::shared_ptr<Texture2D> texture_;
    Rect uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace qelt
