// Registration of the map enumerations, so scripts and settings texts reach them by name.
#include "engine/core/reflect/Registry.h"
#include "src/roguelike/BlockType.h"
#include "src/roguelike/DynamicBlockType.h"
#include "src/roguelike/ObjType.h"

namespace qelt {

// Each string is the lookup name and is independent of the C++ identifier, so renaming an
// enumerator leaves the text form as it was. A new enumerator needs its own entry here to be found
// by name.
QELT_REFLECT_ENUM(BlockType, "BlockType") {
    e.values({{"white", BlockType::white},
              {"red", BlockType::red},
              {"blue", BlockType::blue},
              {"green", BlockType::green},
              {"grep", BlockType::grep},
              {"corner", BlockType::corner},
              {"max", BlockType::max},
              {"grass1", BlockType::grass1},
              {"grass2", BlockType::grass2},
              {"grass3", BlockType::grass3},
              {"grass4", BlockType::grass4},
              {"grass5", BlockType::grass5},
              {"grass6", BlockType::grass6},
              {"grass7", BlockType::grass7},
              {"grass8", BlockType::grass8},
              {"grass9", BlockType::grass9},
              {"grass10", BlockType::grass10}});
}

// The entry max is registered like the two colours, so it can be looked up by name too, with the
// value 2.
QELT_REFLECT_ENUM(DynamicBlockType, "DynamicBlockType") {
    e.values(
        {{"white", DynamicBlockType::white}, {"red", DynamicBlockType::red}, {"max", DynamicBlockType::max}});
}

// The lookup names are partly Chinese, so the source encoding must be preserved or they stop
// matching.
QELT_REFLECT_ENUM(ObjType, "ObjType") {
    e.values({{"请选择类型", ObjType::请选择类型},
              {"跳转点", ObjType::跳转点},
              {"怪物", ObjType::怪物},
              {"出生点", ObjType::出生点},
              {"采集物", ObjType::采集物},
              {"Npc", ObjType::Npc}});
}

}  // namespace qelt
