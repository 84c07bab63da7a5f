/*
 * Gives a cell's event object its picture and height. The block creates the component and calls
 * SetDate; after SetEventId, UpdateEvent finds the record, raises the object for certain types,
 * writes the id into the cell and shows the sprite. Records come from a static cache of its own,
 * separate from the one decorations use.
 */
#include "src/roguelike/RoguelikeEvent.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Image.h"
#include "src/roguelike/RoguelikeBlock.h"
#include "src/roguelike/RoguelikeLayer.h"

namespace qelt {

void RoguelikeEvent::SetDate(RoguelikeBlock* block, std::int32_t posX, std::int32_t posY,
                             std::int32_t mapId) {
    Block = block;
    PosX = posX;
    PosY = posY;
    mapID = mapId;
}

// The table is loaded on first use. An id that is not in it is logged, and the method returns
// before position, cell id or picture is touched.
void RoguelikeEvent::UpdateEvent() {
    EventTable::LoadOnce(REventConfigs, EventTable::Columns::Events);
    auto record = REventConfigs.find(EventID);
    if (!record) {
        Console::current().error("请检查配置，出现没法检测的事件：" + std::to_string(EventID));
        return;
    }
    // Nests and mirror images stand on a pedestal above the cell.
    if (record->type == 1 || record->type == 7)
        transform()->setPosition(transform()->position() + Vector3(0.0f, 90.0f, 0.0f));
    // Events stand only in layer 5, so the field is written directly, without the layer switch
    // that decorations need.
    if (Block) Block->_layout5Id = record->EventId;
    RoguelikeLayer::ShowSprite(*this, getComponent<Image>(), record->Atlas, record->Icon);
}

void RoguelikeEvent::ClearEvent() {
    // Clearing destroys this very component, so the cell is held apart from it.
    const Ref<RoguelikeBlock> block = Block;
    // The block's ClearEvent destroys the object this component sits on, so no member may be used
    // after this call.
    if (block) block->ClearEvent();
}

QELT_REFLECT(RoguelikeEvent) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Block", &RoguelikeEvent::Block);
    cls.field("mapID", &RoguelikeEvent::mapID);
    cls.field("PosX", &RoguelikeEvent::PosX);
    cls.field("PosY", &RoguelikeEvent::PosY);
    cls.field("EventID", &RoguelikeEvent::EventID);
    cls.staticProperty("REventConfigs", []() { return RoguelikeEvent::REventConfigs.toMap(); });
    cls.method("SetDate", &RoguelikeEvent::SetDate);
    cls.method("SetEventId", &RoguelikeEvent::SetEventId);
    cls.method("UpdateEvent", &RoguelikeEvent::UpdateEvent);
    cls.method("ClearEvent", &RoguelikeEvent::ClearEvent);
}

}  // namespace qelt
