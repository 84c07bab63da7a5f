#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "src/roguelike/EventTable.h"

namespace qelt {

class RoguelikeBlock;

// A decoration object of a roguelike cell, standing in layer 4 or 6.
class RoguelikeDecoration : public Behaviour {
    QELT_OBJECT(RoguelikeDecoration)
public:
    Ref<RoguelikeBlock> Block;
    std::int32_t mapID = 0;
    std::int32_t PosX = 0;
    std::int32_t PosY = 0;
    std::int32_t EventID = 0;
    static inline EventTable::Cache REventConfigs;
    std::int32_t LayoutIndex = 0;

    void SetDate(RoguelikeBlock* block, std::int32_t posX, std::int32_t posY, std::int32_t mapId,
                 std::int32_t layer);
    void SetEventId(std::int32_t id) { EventID = id; }
    void UpdateEvent();
    // Clears both decoration layers of the cell, whichever this one stands in.
    void ClearEvent();
};

}  // namespace qelt
