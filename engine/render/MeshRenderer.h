#pragma once

#include "engine/render/Renderer.h"

namespace qelt {

// Draws the mesh of the scene object's MeshFilter, sub-mesh i with material i (the last material
// for further sub-meshes).
class MeshRenderer : public Renderer {
    QELT_OBJECT(MeshRenderer)
public:
    Bounds bounds() const override;
    Mesh* drawnMesh() const override;
};

}  // namespace qelt
