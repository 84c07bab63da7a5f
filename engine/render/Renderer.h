#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"

namespace qelt {

class Camera;
class Mesh;
class StaticBatch;

// Base of the components that draw geometry: one material per sub-mesh, an optional per-draw
// property block, and the visibility state that cameras keep up to date. Cameras draw a renderer
// when it is enabled on an active object whose layer their culling mask holds and its bounds meet
// their frustum.
class Renderer : public Behaviour {
    QELT_OBJECT(Renderer)
public:
    ~Renderer() override;

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const noexcept { return materials_; }
    void setSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
        materials_ = std::move(materials);
    }
    std::shared_ptr<Material> sharedMaterial() const {
        return materials_.empty() ? nullptr : materials_.front();
    }
    void setSharedMaterial(std::shared_ptr<Material> material);
    // The first material, copied for this renderer the first time it is asked for.
    std::shared_ptr<Material> material();

    void setPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    // Fills `out` with the renderer's block (empty when none was set).
    void getPropertyBlock(MaterialPropertyBlock& out) const {
        out = block_ ? *block_ : MaterialPropertyBlock();
    }
    const MaterialPropertyBlock* propertyBlock() const noexcept { return block_ ? &*block_ : nullptr; }

    // The world-space box of the geometry.
    virtual Bounds bounds() const = 0;
    // The mesh drawn for sub-mesh draws; null when there is nothing to draw.
    virtual Mesh* drawnMesh() const = 0;
    // Where the drawn mesh stands; the object's transform unless the renderer draws in world space.
    virtual Matrix4x4 localToWorldMatrix() const;
    // Called by a camera that is about to draw the renderer, before its bounds are tested, so
    // geometry that faces the camera can be rebuilt.
    virtual void prepareForCamera(const Camera&) {}

    // The static batch that draws this renderer's geometry in its place; null when it draws alone.
    const std::shared_ptr<StaticBatch>& staticBatch() const noexcept { return batch_; }
    void setStaticBatch(std::shared_ptr<StaticBatch> batch) { batch_ = std::move(batch); }

    // True when any camera drew it in the last rendered frame.
    bool isVisible() const noexcept { return visible_; }
    // Called by the frame's render pass after all cameras ran; raises the scene object's
    // became-visible / became-invisible events on a change.
    void updateVisibility(bool seenThisFrame);

    int sortingOrder() const noexcept { return sortingOrder_; }
    void setSortingOrder(int order) { sortingOrder_ = order; }

    // Every enabled renderer on an active object, in the order they became enabled.
    static const std::vector<Renderer*>& all();

protected:
    Renderer() = default;
    void onEnable() override;
    void onDisable() override;

private:
    std::vector<std::shared_ptr<Material>> materials_;
    std::optional<MaterialPropertyBlock> block_;
    std::shared_ptr<StaticBatch> batch_;
    bool ownMaterial_ = false;
    bool visible_ = false;
    int sortingOrder_ = 0;
};

}  // namespace qelt
