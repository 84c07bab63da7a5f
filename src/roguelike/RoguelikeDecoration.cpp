/*
 * Shows the picture of a decoration and passes its id back to the cell. The block creates the
 * component and calls SetDate; the user of the object then calls SetEventId followed by
 * UpdateEvent, which looks the id up in the event table. The table is cached in a static member,
 * so all decorations share one load.
 */
#include "src/roguelike/RoguelikeDecoration.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Image.h"
#include "src/roguelike/RoguelikeBlock.h"
#include "src/roguelike/RoguelikeLayer.h"

namespace qelt {

// Block must be set before UpdateEvent for the cell to learn the id, and before ClearEvent for
// anything to be cleared.
void RoguelikeDecoration::SetDate(RoguelikeBlock* block, std::int32_t posX, std::int32_t posY,
                                  std::int32_t mapId, std::int32_t layer) {
    Block = block;
    PosX = posX;
    PosY = posY;
    mapID = mapId;
    LayoutIndex = layer;
}

void RoguelikeDecoration::UpdateEvent() {
    EventTable::LoadOnce(REventConfigs, EventTable::Columns::Decorations);
    auto record = REventConfigs.find(EventID);
    // An unknown id is only logged; the picture and the id stored in the cell stay as they were.
    if (!record) {
        Console::current().error("请检查配置，出现没法检测的事件：" + std::to_string(EventID));
        return;
    }
    if (Block) Block->SetLayoutId(LayoutIndex, record->EventId);
    RoguelikeLayer::ShowSprite(*this, getComponent<Image>(), record->Atlas, record->Icon);
}

void RoguelikeDecoration::ClearEvent() {
    // Clearing may destroy this very component, so the cell is held apart from it.
    const Ref<RoguelikeBlock> block = Block;
    // The reference is tested again before the second layer is cleared, in case the first clearing
    // has taken the cell with it.
    if (!block) return;
    block->ClearDecorationAfter();
    if (block) block->ClearDecorationBefore();
}

QELT_REFLECT(RoguelikeDecoration) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Block", &RoguelikeDecoration::Block);
    cls.field("mapID", &RoguelikeDecoration::mapID);
    cls.field("PosX", &RoguelikeDecoration::PosX);
    cls.field("PosY", &RoguelikeDecoration::PosY);
    cls.field("EventID", &RoguelikeDecoration::EventID);
    cls.staticProperty("REventConfigs", []() { return RoguelikeDecoration::REventConfigs.toMap(); });
    cls.field("LayoutIndex", &RoguelikeDecoration::LayoutIndex);
    cls.method("SetDate", &RoguelikeDecoration::SetDate);
    cls.method("SetEventId", &RoguelikeDecoration::SetEventId);
    cls.method("UpdateEvent", &RoguelikeDecoration::UpdateEvent);
    cls.method("ClearEvent", &RoguelikeDecoration::ClearEvent);
}

}  // namespace qelt
