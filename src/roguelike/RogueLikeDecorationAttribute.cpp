/*
 * Builds the decoration choice list and exposes it to reflection. The one EventChoices object
 * behind List() holds all the state, and both the static methods and the reflected properties go
 * through it. What makes it the decoration list are the two functions passed to it: a type filter
 * and a label builder.
 */
#include "src/roguelike/RogueLikeDecorationAttribute.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// The list is constructed on the first call and shared from then on. An event with id 12 and name
// "x" is labelled "12x".
EventChoices& RogueLikeDecorationAttribute::List() {
    static EventChoices list(
        [](std::int32_t type) { return type == 1016 || type == 1018 || type == 1022; },
        [](const ConfigRoguelikeEvent& e) { return std::to_string(e.EventId) + e.name; });
    return list;
}

QELT_REFLECT(RogueLikeDecorationAttribute) {
    // Types and Names may hold no value yet; readers then get an empty vector instead of a
    // failure.
    cls.staticProperty("Types", [] {
        return RogueLikeDecorationAttribute::List().Types.value_or(std::vector<std::int32_t>{});
    });
    cls.staticProperty("Names", [] {
        return RogueLikeDecorationAttribute::List().Names.value_or(std::vector<std::string>{});
    });
    cls.staticProperty("REventConfigs",
                       [] { return RogueLikeDecorationAttribute::List().REventConfigs.toMap(); });
    cls.staticMethod("Init", &RogueLikeDecorationAttribute::Init);
    cls.staticMethod("initREventConfigs", &RogueLikeDecorationAttribute::initREventConfigs);
    cls.staticMethod("GetNames", &RogueLikeDecorationAttribute::GetNames);
    cls.staticMethod("GetMapTypeByIdx", &RogueLikeDecorationAttribute::GetMapTypeByIdx);
    cls.staticMethod("GetDefaultIndex", &RogueLikeDecorationAttribute::GetDefaultIndex);
    cls.staticMethod("Clear", &RogueLikeDecorationAttribute::Clear);
    cls.staticMethod("GetEventConfigById", &RogueLikeDecorationAttribute::GetEventConfigById);
}

}  // namespace qelt
