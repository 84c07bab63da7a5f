#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "src/roguelike/ConfigCache.h"
#include "src/roguelike/ConfigRogueBrick.h"

namespace qelt {

class GameObject;
class RoguelikeDecoration;
class RoguelikeEvent;

// One cell of a roguelike map. It creates, in the four layer containers of the map root, its brick
// (layer 3), its event (5) and its two decorations (4 and 6), each at the cell's position, in
// cell-key order among its siblings and recorded in the layer's registry.
class RoguelikeBlock : public Behaviour {
    QELT_OBJECT(RoguelikeBlock)
public:
    static constexpr const char* kBrickTable = "/../../GameLua/Config/Excel/dt_roguebrick.lua";

    std::int32_t PosX = 0;
    std::int32_t PosY = 0;
    std::int32_t MapId = 0;
    std::int32_t _layout3Id = 0;
    std::int32_t _layout4Id = 0;
    std::int32_t _layout5Id = 0;
    std::int32_t _layout6Id = 0;
    Ref<GameObject> _rootParent;
    Ref<GameObject> _layout3;
    Ref<GameObject> _layout4;
    Ref<GameObject> _layout5;
    Ref<GameObject> _layout6;
    bool _isCreateLayout3 = false;
    Ref<GameObject> _layout3Brick;
    static inline ConfigCache<ConfigRogueBrick> RBrickConfigs;
    bool _isCreateLayout5 = false;
    Ref<GameObject> _layout5Event;
    Ref<RoguelikeEvent> _event;
    bool _isCreateLayout4 = false;
    Ref<GameObject> _layout4DecorationAfter;
    Ref<RoguelikeDecoration> _decorationAfter;
    bool _isCreateLayout6 = false;
    Ref<GameObject> _layout6DecorationBefore;
    Ref<RoguelikeDecoration> _decorationBefore;

    void SetInfo(std::int32_t posX, std::int32_t posY, std::int32_t mapId);
    void initLayout();
    // Throws std::invalid_argument when the brick id is not in the brick table.
    void CreateMoveBlock(std::int32_t brickId);
    static void initRBrickConfigs();
    void SetLayoutId(std::int32_t layer, std::int32_t id);
    std::shared_ptr<ConfigRogueBrick> GetSpriteInfo();
    GameObject* CreateEventBlock();
    GameObject* CreateDecorationAfterBlock();
    GameObject* CreateDecorationBeforeBlock();
    void ClearEvent();
    void ClearDecorationAfter();
    void ClearDecorationBefore();
    void ClearBlock();

private:
    GameObject* placeInLayer(std::int32_t layer, GameObject* container, std::int32_t keyIndex);
    GameObject* createDecoration(std::int32_t layer);
    void clearLayer(std::int32_t layer);
};

}  // namespace qelt
