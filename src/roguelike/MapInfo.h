#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace qelt {

// The id, level and type of a map scene, kept on its root.
class MapInfo : public Component {
    QELT_OBJECT(MapInfo)
public:
    std::int32_t MapId = 0;
    std::int32_t MapLevel = 0;
    std::int32_t MapType = 1;
};

}  // namespace qelt
