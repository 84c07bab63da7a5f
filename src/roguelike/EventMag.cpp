/*
 * Keeps a static, key-ordered table of game objects that is created by the first AddBrick. Adding
 * under a used key replaces the entry.
 */
#include "src/roguelike/EventMag.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

void EventMag::AddBrick(std::int32_t key, GameObject* object) {
    if (!eventDir) eventDir.emplace();
    (*eventDir)[key] = Ref<GameObject>(object);
}

void EventMag::RemoveBrick(std::int32_t key) {
    if (eventDir) eventDir->erase(key);
}

void EventMag::clearDic() {
    if (eventDir) eventDir->clear();
}

// Counts the keys below the given one: with keys 3, 7 and 9, key 7 gives 1 and the absent 8 gives
// 2.
std::int32_t EventMag::GetKeyIndex(std::int32_t key) {
    if (!eventDir) return 0;
    return static_cast<std::int32_t>(std::distance(eventDir->begin(), eventDir->lower_bound(key)));
}

QELT_REFLECT(EventMag) {
    // Hands out a copy, empty while no table exists.
    cls.staticProperty("eventDir", []() -> std::map<std::int32_t, Ref<GameObject>> {
        return EventMag::eventDir.value_or(EventMag::Table{});
    });
    cls.staticMethod("AddBrick", &EventMag::AddBrick);
    cls.staticMethod("RemoveBrick", &EventMag::RemoveBrick);
    cls.staticMethod("clearDic", &EventMag::clearDic);
    cls.staticMethod("GetKeyIndex", &EventMag::GetKeyIndex);
}

}  // namespace qelt
