#pragma once

#include "engine/math/Color32.h"
#include "engine/ui/BaseMeshEffect.h"

namespace qelt {

// A vertical two-colour gradient over the element: the bottom vertices take bottomColor, the top
// ones topColor, the rest a blend by height. The element's own vertex colours are replaced.
class TextGradient final : public BaseMeshEffect {
    QELT_OBJECT(TextGradient)
public:
    TextGradient() = default;

    Color32 topColor{255, 255, 255, 255};
    Color32 bottomColor{0, 0, 0, 255};

    void SetTopColor(const Color32& color);
    Color32 GetTopColor() const { return topColor; }
    void SetBottomColor(const Color32& color);
    Color32 GetBottomColor() const { return bottomColor; }

    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace qelt
