/*
 * Registers the map scene data as a component, so its three fields are reachable by name.
 */
#include "src/roguelike/MapInfo.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(MapInfo) {
    cls.base<Component>();
    cls.component();
    cls.field("MapId", &MapInfo::MapId);
    cls.field("MapLevel", &MapInfo::MapLevel);
    cls.field("MapType", &MapInfo::MapType);
}

}  // namespace qelt
