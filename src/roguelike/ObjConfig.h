#pragma once

#include <cstdint>
#include <string>

namespace qelt {

// One row of a monster, NPC, collectable or transport table.
struct ObjConfig {
    std::int32_t typeId = 0;
    std::string name;
    // A resource path of a scene object template; empty when the row names none.
    std::string Prefab;
    // -1 when the table has no level column.
    std::int32_t level = -1;
};

}  // namespace qelt
