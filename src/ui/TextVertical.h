#pragma once

#include "engine/ui/BaseMeshEffect.h"

namespace qelt {

// Which way the columns of a vertical text run.
enum class TextDir : int { 从右到左 = 0, 从左到右 = 1 };

// Sets a text in columns: each laid-out line becomes a column whose glyphs stand one below the
// other, `spacing` font sizes apart, and the columns follow each other a line spacing apart from
// the element's right (or left) edge. Glyphs are not rotated.
class TextVertical final : public BaseMeshEffect {
    QELT_OBJECT(TextVertical)
public:
    TextVertical() = default;

    float spacing = 1.0f;
    TextDir textDir = TextDir::从右到左;
    float lineSpacing = 0.0f;
    float textSpacing = 0.0f;
    float xOffset = 0.0f;
    float yOffset = 0.0f;

    void ModifyMesh(VertexHelper& vh) override;
    void modifyText(VertexHelper& vh, int i, int charYPos, int charXPos, int flag);
};

}  // namespace qelt
