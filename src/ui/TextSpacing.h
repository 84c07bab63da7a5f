#pragma once

#include "engine/ui/BaseMeshEffect.h"

namespace qelt {

// Extra letter spacing: glyph n of the text moves right by n times _textSpacing (lines are not
// restarted).
class TextSpacing final : public BaseMeshEffect {
    QELT_OBJECT(TextSpacing)
public:
    TextSpacing() = default;

    float _textSpacing = 1.0f;

    void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace qelt
