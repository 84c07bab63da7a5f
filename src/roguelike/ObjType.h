#pragma once

#include <cstdint>

namespace qelt {

// The kinds of placed level objects. The names are shown as text, so they stay the authoring
// team's own words.
enum class ObjType : std::int32_t {
    请选择类型 = 0,
    跳转点 = 2,
    怪物 = 3,
    出生点 = 5,
    采集物 = 6,
    Npc = 16,
};

}  // namespace qelt
