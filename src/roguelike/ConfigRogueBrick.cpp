/*
 * Registers the brick record with reflection, so its default constructor and its four fields can
 * be reached by name.
 */
#include "src/roguelike/ConfigRogueBrick.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(ConfigRogueBrick) {
    cls.constructor<>();
    cls.field("BrickId", &ConfigRogueBrick::BrickId);
    cls.field("Atlas", &ConfigRogueBrick::Atlas);
    cls.field("Icon", &ConfigRogueBrick::Icon);
    cls.field("MoveY", &ConfigRogueBrick::MoveY);
}

}  // namespace qelt
