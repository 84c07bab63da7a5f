#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "src/roguelike/EventTable.h"

namespace qelt {

class RoguelikeBlock;

// The event object of a roguelike cell (layer 5): knows its cell and takes its picture and height
// from its event id.
class RoguelikeEvent : public Behaviour {
    QELT_OBJECT(RoguelikeEvent)
public:
    Ref<RoguelikeBlock> Block;
    std::int32_t mapID = 0;
    std::int32_t PosX = 0;
    std::int32_t PosY = 0;
    std::int32_t EventID = 0;
    static inline EventTable::Cache REventConfigs;

    void SetDate(RoguelikeBlock* block, std::int32_t posX, std::int32_t posY, std::int32_t mapId);
    void SetEventId(std::int32_t id) { EventID = id; }
    void UpdateEvent();
    void ClearEvent();
};

}  // namespace qelt
