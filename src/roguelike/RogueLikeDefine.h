#pragma once

#include <cstdint>

namespace qelt {

// The authoring tool's current selection: the map whose events and decorations are offered, and
// the brick whose record RoguelikeBlock::GetSpriteInfo returns.
class RogueLikeDefine {
public:
    static inline std::int32_t CurMapId = 101;
    static inline std::int32_t CurBrickId = 10001;
};

}  // namespace qelt
