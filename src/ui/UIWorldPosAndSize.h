#pragma once

#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/ui/BaseMeshEffect.h"

namespace qelt {

class RectTransform;

// Publishes the element's mesh bounds ("_Size": min x, min y, width, height) and the matrix from
// its root canvas's space into its own ("_canvasToLocal") to its material, for shaders that work
// in element space. The matrix is published again when the element moves.
class UIWorldPosAndSize final : public BaseMeshEffect {
    QELT_OBJECT(UIWorldPosAndSize)
public:
    UIWorldPosAndSize() = default;

    void ModifyMesh(VertexHelper& vh) override;
    void SetMatrix();

    static inline Vector4 size{};
    static inline Matrix4x4 matrix = Matrix4x4::identity;

protected:
    void onEnable() override;
    void update() override;

private:
    bool _isInitMatrix = false;
};

}  // namespace qelt
