#pragma once

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/ui/BaseMeshEffect.h"

namespace qelt {

// A thick outline drawn as copies of the element's mesh offset over a grid of steps up to
// effectDistance, in effectColor, under the element's own mesh.
class CustomOutline final : public BaseMeshEffect {
    QELT_OBJECT(CustomOutline)
public:
    CustomOutline() = default;

    Color effectColor{1.0f, 0.0f, 0.0f, 1.0f};
    Vector2 effectDistance{1.0f, 1.0f};
    bool useGraphicAlpha = false;

    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace qelt
