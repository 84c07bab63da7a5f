#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "engine/core/Object.h"

namespace qelt {

class GameObject;

// The process-wide registry of one roguelike layer's objects by cell key; it also gives the
// sibling index that keeps the layer container sorted by key.
class BrickMag {
public:
    using Table = std::map<std::int32_t, Ref<GameObject>>;
    // None until the first addition.
    static inline std::optional<Table> brickDir;

    static void AddBrick(std::int32_t key, GameObject* object);
    static void RemoveBrick(std::int32_t key);
    static void clearDic();
    // How many registered keys are smaller than key.
    static std::int32_t GetKeyIndex(std::int32_t key);
};

}  // namespace qelt
