/*
 * Holds one sorted map from cell key to object, created by the first addition and emptied, not
 * dropped, by clearing.
 */
#include "src/roguelike/BrickMag.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

void BrickMag::AddBrick(std::int32_t key, GameObject* object) {
    if (!brickDir) brickDir.emplace();
    (*brickDir)[key] = Ref<GameObject>(object);
}

void BrickMag::RemoveBrick(std::int32_t key) {
    if (brickDir) brickDir->erase(key);
}

void BrickMag::clearDic() {
    if (brickDir) brickDir->clear();
}

// With keys 3, 7 and 9 registered, key 7 gives 1 and key 8 gives 2, so the key itself need not be
// registered.
std::int32_t BrickMag::GetKeyIndex(std::int32_t key) {
    if (!brickDir) return 0;
    return static_cast<std::int32_t>(std::distance(brickDir->begin(), brickDir->lower_bound(key)));
}

QELT_REFLECT(BrickMag) {
    // The getter returns a copy, so edits to it do not reach the registry.
    cls.staticProperty("brickDir", []() -> std::map<std::int32_t, Ref<GameObject>> {
        return BrickMag::brickDir.value_or(BrickMag::Table{});
    });
    cls.staticMethod("AddBrick", &BrickMag::AddBrick);
    cls.staticMethod("RemoveBrick", &BrickMag::RemoveBrick);
    cls.staticMethod("clearDic", &BrickMag::clearDic);
    cls.staticMethod("GetKeyIndex", &BrickMag::GetKeyIndex);
}

}  // namespace qelt
