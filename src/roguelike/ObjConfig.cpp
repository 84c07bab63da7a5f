/*
 * Registers ObjConfig with the reflection registry under its C++ member names, so rows can be
 * constructed and their fields reached by name.
 */
#include "src/roguelike/ObjConfig.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(ObjConfig) {
    cls.constructor<>();
    cls.field("typeId", &ObjConfig::typeId);
    cls.field("name", &ObjConfig::name);
    cls.field("Prefab", &ObjConfig::Prefab);
    cls.field("level", &ObjConfig::level);
}

}  // namespace qelt
