/*
 * Keeps two sorted maps from cell key to object, one for each decoration layer, and routes every
 * call that names a layer through tableOf. Clearing empties both maps at once but leaves them
 * created.
 */
#include "src/roguelike/DecorationMag.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

// Returns the address of the optional, not of the map, so callers can tell an unknown layer (null)
// from a table not yet created (empty optional).
std::optional<DecorationMag::Table>* DecorationMag::tableOf(std::int32_t layer) {
    if (layer == 4) return &decorationDir;
    if (layer == 6) return &decorationDir2;
    return nullptr;
}

void DecorationMag::AddDecoration(std::int32_t key, GameObject* object, std::int32_t layer) {
    auto* table = tableOf(layer);
    if (!table) return;
    // Both tables are created even though only one gets the object; the dereference below needs
    // its table to exist.
    if (!decorationDir) decorationDir.emplace();
    if (!decorationDir2) decorationDir2.emplace();
    (**table)[key] = Ref<GameObject>(object);
}

void DecorationMag::RemoveDecoration(std::int32_t key, std::int32_t layer) {
    if (auto* table = tableOf(layer); table && *table) (*table)->erase(key);
}

void DecorationMag::clearDecoration() {
    if (decorationDir) decorationDir->clear();
    if (decorationDir2) decorationDir2->clear();
}

// Counts the smaller keys in that layer alone: with 2 and 5 registered, key 5 gives 1 and key 6
// gives 2. An unknown layer or a missing table gives 0.
std::int32_t DecorationMag::GetKeyIndex(std::int32_t key, std::int32_t layer) {
    auto* table = tableOf(layer);
    if (!table || !*table) return 0;
    return static_cast<std::int32_t>(std::distance((*table)->begin(), (*table)->lower_bound(key)));
}

QELT_REFLECT(DecorationMag) {
    // Both getters return copies, so changes made to the result do not reach the registries.
    cls.staticProperty("decorationDir", []() -> std::map<std::int32_t, Ref<GameObject>> {
        return DecorationMag::decorationDir.value_or(DecorationMag::Table{});
    });
    cls.staticProperty("decorationDir2", []() -> std::map<std::int32_t, Ref<GameObject>> {
        return DecorationMag::decorationDir2.value_or(DecorationMag::Table{});
    });
    cls.staticMethod("AddDecoration", &DecorationMag::AddDecoration);
    cls.staticMethod("RemoveDecoration", &DecorationMag::RemoveDecoration);
    cls.staticMethod("clearDecoration", &DecorationMag::clearDecoration);
    cls.staticMethod("GetKeyIndex", &DecorationMag::GetKeyIndex);
}

}  // namespace qelt
