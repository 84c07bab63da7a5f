/*
 * Registers the event record with reflection, so it can be constructed and its columns reached by
 * name; columns that a reader leaves out keep the struct's zero or empty defaults.
 */
#include "src/roguelike/ConfigRoguelikeEvent.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(ConfigRoguelikeEvent) {
    cls.constructor<>();
    cls.field("EventId", &ConfigRoguelikeEvent::EventId);
    cls.field("MapId", &ConfigRoguelikeEvent::MapId);
    cls.field("Atlas", &ConfigRoguelikeEvent::Atlas);
    cls.field("Icon", &ConfigRoguelikeEvent::Icon);
    cls.field("MoveY", &ConfigRoguelikeEvent::MoveY);
    cls.field("Layout", &ConfigRoguelikeEvent::Layout);
    cls.field("name", &ConfigRoguelikeEvent::name);
    cls.field("type", &ConfigRoguelikeEvent::type);
}

}  // namespace qelt
