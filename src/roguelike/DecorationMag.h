#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "engine/core/Object.h"

namespace qelt {

class GameObject;

// The process-wide registries of the two decoration layers (4 and 6) by cell key, created together;
// other layer numbers are ignored.
class DecorationMag {
public:
    using Table = std::map<std::int32_t, Ref<GameObject>>;
    static inline std::optional<Table> decorationDir;
    static inline std::optional<Table> decorationDir2;

    static void AddDecoration(std::int32_t key, GameObject* object, std::int32_t layer);
    static void RemoveDecoration(std::int32_t key, std::int32_t layer);
    static void clearDecoration();
    static std::int32_t GetKeyIndex(std::int32_t key, std::int32_t layer);

private:
    static std::optional<Table>* tableOf(std::int32_t layer);
};

}  // namespace qelt
