#pragma once

#include <memory>
#include <utility>

#include "engine/core/Behaviour.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector4.h"
#include "engine/ui/VertexHelper.h"

namespace qelt {

class Canvas;
class Material;
class RectTransform;
class Texture2D;

// Base of every visible interface element: a colour, whether pointer rays may hit it, and the
// mesh it draws, built on demand from its rectangle (onPopulateMesh, then the mesh modifiers on
// its scene object).
class Graphic : public Behaviour {
    QELT_OBJECT(Graphic)
public:
    ~Graphic() override;

    const Color& color() const noexcept { return color_; }
    void setColor(const Color& color);
    bool raycastTarget() const noexcept { return raycastTarget_; }
    void setRaycastTarget(bool value) noexcept { raycastTarget_ = value; }
    // Insets of the hit area (left, bottom, right, top); negative values grow it.
    Vector4 raycastPadding() const noexcept { return raycastPadding_; }
    void setRaycastPadding(const Vector4& padding) noexcept { raycastPadding_ = padding; }

    RectTransform* rectTransform() const;
    // The nearest enabled canvas at or above this element, or null.
    Canvas* canvas() const;
    // Index in its canvas's draw order (back to front); -1 when not drawn.
    int depth() const;

    // The tint that selection transitions apply on top of color (the renderer's colour).
    const Color& canvasRendererColor() const noexcept { return rendererColor_; }
    // Fades the tint to `target` over `duration` seconds of the frame clock (real time when
    // ignoreTimeScale), in its colour channels, its alpha or both; a zero duration sets it now. A
    // new fade starts from wherever the running one has got to.
    void crossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha,
                        bool useRGB = true);
    void crossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    bool isFading() const noexcept { return fade_.running; }

    virtual std::shared_ptr<Texture2D> mainTexture() const { return nullptr; }
    // The material the element is drawn with; none draws with the canvas's own.
    const std::shared_ptr<Material>& material() const noexcept { return material_; }
    void setMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }
    // Sizes the rectangle to the element's own picture, where it has one.
    virtual void setNativeSize() {}

    void setVerticesDirty();
    void setLayoutDirty();
    void setMaterialDirty() {}
    void setAllDirty() {
        setLayoutDirty();
        setVerticesDirty();
        setMaterialDirty();
    }
    bool isVerticesDirty() const noexcept { return verticesDirty_; }
    // The current mesh in local space, rebuilt first when something changed.
    const UIMesh& mesh();
    void rebuild();

    // True when no filter at or above this element rejects the point (the rectangle test is the
    // ray caster's).
    virtual bool raycast(const Vector2& screenPoint) const;

protected:
    Graphic() = default;

    // Fills the mesh of the element; the default is one quad over the rectangle in color.
    virtual void onPopulateMesh(VertexHelper& helper);
    // The rectangle the mesh is built for.
    Rect pixelAdjustedRect() const;

    void onEnable() override { setAllDirty(); }
    // A fade stops with its element, where it had got to; enabling again does not resume it.
    void onDisable() override { fade_.running = false; }
    void update() override;
    // A new size changes what the element asks of its layout (a layout pass's own moves are not
    // queued again).
    void onRectTransformDimensionsChange() override { setLayoutDirty(); }
    void onTransformParentChanged() override { setAllDirty(); }

private:
    Color color_ = Color::white;
    Color rendererColor_ = Color::white;
    struct Fade {
        Color from;
        Color to;
        float duration = 0.0f;
        float elapsed = 0.0f;
        bool ignoreTimeScale = true;
        bool running = false;
    };
    Fade fade_;
    Vector4 raycastPadding_{};
    bool raycastTarget_ = true;
    bool verticesDirty_ = true;
    Rect builtRect_{};
    UIMesh mesh_;
    std::shared_ptr<Material> material_;
};

}  // namespace qelt
