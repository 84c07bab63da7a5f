#pragma once

#include "engine/core/Behaviour.h"
#include "engine/ui/VertexHelper.h"

namespace qelt {

class Graphic;

// Base of the components that rewrite the mesh of the element on their scene object while they
// are enabled (outlines, gradients, spacing): the element rebuilds when one is enabled, disabled,
// removed or changed.
class BaseMeshEffect : public Behaviour, public IMeshModifier {
    QELT_OBJECT(BaseMeshEffect)
public:
    Graphic* graphic() const;
    void modifyMesh(VertexHelper& helper) final { ModifyMesh(helper); }
    virtual void ModifyMesh(VertexHelper& vh) = 0;

protected:
    BaseMeshEffect() = default;
    // Marks the element's vertices for a rebuild (after a setting changed).
    void setDirty() const;
    void onEnable() override { setDirty(); }
    void onDisable() override { setDirty(); }
    void onDestroy() override { setDirty(); }
};

}  // namespace qelt
