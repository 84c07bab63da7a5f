/*
 * Holds an image's settings and the two sprites it may draw. Public setters change the state and
 * request a rebuild, and the private populate methods, which are const, only read it when
 * onPopulateMesh runs. Drawing code should read overrideSprite() and not the fields, since the
 * getter already falls back to the plain sprite.
 */
#pragma once

#include <memory>

#include "engine/ui/MaskableGraphic.h"

namespace qelt {

// Held through shared_ptr only, so the declaration is enough here.
class Sprite;

// An element that shows a sprite (or a plain colour without one): stretched, nine-sliced or
// partly filled.
class Image : public MaskableGraphic {
    QELT_OBJECT(Image)
public:
    enum class Type : int { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod : int { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    // Fill origins of the straight methods: Left/Bottom = 0, Right/Top = 1.
    enum class OriginHorizontal : int { Left = 0, Right = 1 };
    enum class OriginVertical : int { Bottom = 0, Top = 1 };

    Image() = default;

    const std::shared_ptr<Sprite>& sprite() const noexcept { return sprite_; }
    void setSprite(std::shared_ptr<Sprite> sprite);
    // Shown instead of sprite while set (selection transitions swap it).
    const std::shared_ptr<Sprite>& overrideSprite() const noexcept {
        return overrideSprite_ ? overrideSprite_ : sprite_;
    }
    void setOverrideSprite(std::shared_ptr<Sprite> sprite);
    Type type() const noexcept { return type_; }
    void setType(Type type);
    bool preserveAspect() const noexcept { return preserveAspect_; }
    void setPreserveAspect(bool value);
    // Matters for sliced images only, where false leaves the middle cell undrawn.
    bool fillCenter() const noexcept { return fillCenter_; }
    void setFillCenter(bool value);
    FillMethod fillMethod() const noexcept { return fillMethod_; }
    void setFillMethod(FillMethod method);
    // 0..1; values outside are clamped.
    float fillAmount() const noexcept { return fillAmount_; }
    void setFillAmount(float amount);
    bool fillClockwise() const noexcept { return fillClockwise_; }
    void setFillClockwise(bool value);
    int fillOrigin() const noexcept { return fillOrigin_; }
    // Takes the integer value of OriginHorizontal or OriginVertical, whichever fits the current
    // fill method, and does no range check.
    void setFillOrigin(int origin);

    std::shared_ptr<Texture2D> mainTexture() const override;
    void setNativeSize() override;
    bool hasBorder() const;

protected:
    void onPopulateMesh(VertexHelper& helper) override;

private:
    void addQuad(VertexHelper& helper, const Vector2& posMin, const Vector2& posMax, const Vector2& uvMin,
                 const Vector2& uvMax) const;
    void populateSimple(VertexHelper& helper, const Rect& r) const;
    void populateSliced(VertexHelper& helper, const Rect& r) const;
    void populateFilled(VertexHelper& helper, const Rect& r) const;
    Rect drawingRect() const;

    std::shared_ptr<Sprite> sprite_;
    // Null while no override is active; setting it leaves sprite_ as it was.
    std::shared_ptr<Sprite> overrideSprite_;
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1.0f;
    // Its meaning depends on fillMethod_, so setFillMethod resets it to 0.
    int fillOrigin_ = 0;
    bool preserveAspect_ = false;
    bool fillCenter_ = true;
    bool fillClockwise_ = true;
};

}  // namespace qelt
