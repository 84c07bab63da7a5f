/*
 * Creates and removes the objects that one map cell owns in layers 3 to 6. SetInfo comes first,
 * because the coordinates determine both the object names and the registry key. Each create method
 * then marks its layer as filled, finds the layer containers, places an object at the cell's
 * position, records it in the layer's registry and adds its components. Events and decorations get
 * their picture later, from their own component, while a brick gets it at once from the brick
 * table. clearLayer undoes all of this for one layer, and the public clear methods are built on
 * it.
 */
#include "src/roguelike/RoguelikeBlock.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Image.h"
#include "src/roguelike/BrickMag.h"
#include "src/roguelike/ConfigTableReader.h"
#include "src/roguelike/DecorationMag.h"
#include "src/roguelike/EventMag.h"
#include "src/roguelike/RogueLikeDefine.h"
#include "src/roguelike/RoguelikeDecoration.h"
#include "src/roguelike/RoguelikeEvent.h"
#include "src/roguelike/RoguelikeLayer.h"

namespace qelt {

namespace {

// Looks at direct children only and returns the first match, or null when no child has that name.
GameObject* childNamed(GameObject* root, const std::string& name) {
    for (std::size_t i = 0; i < root->childCount(); ++i)
        if (root->childAt(i)->name() == name) return root->childAt(i);
    return nullptr;
}

}  // namespace

// The coordinates feed RoguelikeLayer::CellKey, and clearLayer computes the key again when it
// removes an object. Changing them while objects exist would make it look under a different key
// from the one they were registered with. Objects already created are not destroyed here.
void RoguelikeBlock::SetInfo(std::int32_t posX, std::int32_t posY, std::int32_t mapId) {
    PosX = posX;
    PosY = posY;
    MapId = mapId;
    _layout3Id = _layout4Id = _layout5Id = _layout6Id = 0;
    _isCreateLayout3 = _isCreateLayout5 = _isCreateLayout6 = false;
}

// The cell sits in a container, and that container's parent is the root holding the layer
// containers, so the search goes up two levels and then down by name. With no grandparent nothing
// is stored, and the next call tries again. Once the root is known the search is skipped, so the
// layer containers should exist before the first create call.
void RoguelikeBlock::initLayout() {
    if (_rootParent) return;
    GameObject* container = gameObject()->parent();
    GameObject* root = container ? container->parent() : nullptr;
    if (!root) return;
    _rootParent = root;
    _layout3 = childNamed(root, RoguelikeLayer::ContainerName(3));
    _layout4 = childNamed(root, RoguelikeLayer::ContainerName(4));
    _layout5 = childNamed(root, RoguelikeLayer::ContainerName(5));
    _layout6 = childNamed(root, RoguelikeLayer::ContainerName(6));
}

// Loads the brick table once into a cache shared by all cells. The cache is created before
// reading, because the row callback puts records into it and a later call uses its existence as
// the sign to skip loading.
void RoguelikeBlock::initRBrickConfigs() {
    if (RBrickConfigs.exists()) return;
    RBrickConfigs.create();
    using K = ConfigTableReader::Kind;
    ConfigTableReader reader(4);
    // The order of the columns fixes the row indexes used below: row[0] is the id and row[3] is
    // moveY. Reordering one means reordering the other.
    reader.Read(kBrickTable,
                {{"id", K::Integer}, {"Atlas", K::Text}, {"icon", K::Text}, {"moveY", K::Integer}},
                [](const ConfigTableReader::Row& row) {
                    auto brick = std::make_shared<ConfigRogueBrick>();
                    brick->BrickId = row[0].integer;
                    brick->Atlas = row[1].text;
                    brick->Icon = row[2].text;
                    brick->MoveY = row[3].integer;
                    RBrickConfigs.put(brick->BrickId, brick);
                });
}

// Shared first step of all create methods. Without a container the object stays unparented but is
// still positioned. The world position is set after parenting, so the object lands on the cell
// wherever its container stands. A negative keyIndex is raised to 0 before the cast, since
// std::size_t would turn -1 into a huge index.
GameObject* RoguelikeBlock::placeInLayer(std::int32_t layer, GameObject* container, std::int32_t keyIndex) {
    GameObject* object = GameObject::createWithRectTransform(RoguelikeLayer::ObjectName(layer, PosX, PosY));
    if (container) object->transform()->setParent(container->transform(), false);
    object->transform()->setPosition(transform()->position());
    object->transform()->setSiblingIndex(static_cast<std::size_t>(std::max(keyIndex, 0)));
    return object;
}

// Puts a brick into layer 3. A layer already marked as filled is left as it is, even if brickId
// differs; clearLayer or SetInfo has to reset the mark before another brick can be created.
void RoguelikeBlock::CreateMoveBlock(std::int32_t brickId) {
    if (_isCreateLayout3) return;
    _isCreateLayout3 = true;
    initLayout();
    initRBrickConfigs();
    auto brick = RBrickConfigs.find(brickId);
    if (!brick)
        throw std::invalid_argument("brick " + std::to_string(brickId) + " is not in the brick table");
    _layout3Id = brick->BrickId;
    const std::int32_t key = RoguelikeLayer::CellKey(PosX, PosY);
    // The sibling index is taken before AddBrick, while the registry does not yet hold the new
    // object.
    GameObject* object = placeInLayer(3, _layout3.get(), BrickMag::GetKeyIndex(key));
    // Replaces the position set by placeInLayer with one shifted by the brick's own height offset:
    // with the cell at y 100 and MoveY 20 the brick stands at y 120.
    object->transform()->setPosition(transform()->position() +
                                     Vector3(0.0f, static_cast<float>(brick->MoveY), 0.0f));
    BrickMag::AddBrick(key, object);
    _layout3Brick = object;
    auto* image = object->addComponent<Image>();
    const Vector3 scale = transform()->localScale();
    // The cell's local scale serves as the picture's size, so a cell scaled to 80 by 60 gives a
    // size delta of 80 by 60. The cast relies on placeInLayer creating the object with a
    // RectTransform.
    static_cast<RectTransform*>(object->transform())->setSizeDelta({scale.x, scale.y});
    RoguelikeLayer::ShowSprite(*this, image, brick->Atlas, brick->Icon);
}

// Lets a decoration report the id it shows without knowing which field belongs to its layer.
// Layers outside 3 to 6 are ignored.
void RoguelikeBlock::SetLayoutId(std::int32_t layer, std::int32_t id) {
    switch (layer) {
        case 3:
            _layout3Id = id;
            break;
        case 4:
            _layout4Id = id;
            break;
        case 5:
            _layout5Id = id;
            break;
        case 6:
            _layout6Id = id;
            break;
        default:
            break;
    }
}

// Follows the tool's global selection, not the brick standing in this cell, which is _layout3Id.
std::shared_ptr<ConfigRogueBrick> RoguelikeBlock::GetSpriteInfo() {
    initRBrickConfigs();
    return RBrickConfigs.find(RogueLikeDefine::CurBrickId);
}

// Returns null when the layer is already filled, so a caller must check the result before using
// it. The new event has a blank Image and no event id yet; the picture appears after SetEventId
// and UpdateEvent are called on its RoguelikeEvent component.
GameObject* RoguelikeBlock::CreateEventBlock() {
    if (_isCreateLayout5) return nullptr;
    _isCreateLayout5 = true;
    initLayout();
    const std::int32_t key = RoguelikeLayer::CellKey(PosX, PosY);
    GameObject* object = placeInLayer(5, _layout5.get(), EventMag::GetKeyIndex(key));
    EventMag::AddBrick(key, object);
    _layout5Event = object;
    object->addComponent<Image>();
    const Vector3 scale = transform()->localScale();
    static_cast<RectTransform*>(object->transform())->setSizeDelta({scale.x, scale.y});
    auto* event = object->addComponent<RoguelikeEvent>();
    event->SetDate(this, PosX, PosY, MapId);
    _event = event;
    return object;
}

// Serves both decoration layers, 4 and 6. Every choice below tests for 4 and takes anything else
// as 6, so only these two values may be passed. Like CreateEventBlock it returns null when the
// layer is filled, and the caller still has to give the component its event id.
GameObject* RoguelikeBlock::createDecoration(std::int32_t layer) {
    bool& mark = layer == 4 ? _isCreateLayout4 : _isCreateLayout6;
    if (mark) return nullptr;
    mark = true;
    initLayout();
    const std::int32_t key = RoguelikeLayer::CellKey(PosX, PosY);
    GameObject* object =
        placeInLayer(layer, (layer == 4 ? _layout4 : _layout6).get(), DecorationMag::GetKeyIndex(key, layer));
    DecorationMag::AddDecoration(key, object, layer);
    (layer == 4 ? _layout4DecorationAfter : _layout6DecorationBefore) = object;
    object->addComponent<Image>();
    const Vector3 scale = transform()->localScale();
    static_cast<RectTransform*>(object->transform())->setSizeDelta({scale.x, scale.y});
    auto* decoration = object->addComponent<RoguelikeDecoration>();
    // The layer goes along so that the decoration's UpdateEvent can store its id through
    // SetLayoutId in the right field.
    decoration->SetDate(this, PosX, PosY, MapId, layer);
    (layer == 4 ? _decorationAfter : _decorationBefore) = decoration;
    return object;
}

GameObject* RoguelikeBlock::CreateDecorationAfterBlock() {
    return createDecoration(4);
}
GameObject* RoguelikeBlock::CreateDecorationBeforeBlock() {
    return createDecoration(6);
}

// Empties one layer: the mark is reset so the layer can be filled again, the object is destroyed,
// the id returns to 0 and the registry entry is removed. A layer holding no object goes through
// the same steps, with only the destruction skipped. The key comes from the current PosX and PosY,
// so these must match the values used at creation.
void RoguelikeBlock::clearLayer(std::int32_t layer) {
    const std::int32_t key = RoguelikeLayer::CellKey(PosX, PosY);
    // Destruction takes effect at once, and the reference is then reset so that a later clear
    // finds nothing to destroy.
    auto drop = [](Ref<GameObject>& object) {
        if (object) destroyImmediate(object.get());
        object = nullptr;
    };
    switch (layer) {
        case 3:
            _isCreateLayout3 = false;
            drop(_layout3Brick);
            _layout3Id = 0;
            BrickMag::RemoveBrick(key);
            break;
        case 4:
            _isCreateLayout4 = false;
            drop(_layout4DecorationAfter);
            _layout4Id = 0;
            DecorationMag::RemoveDecoration(key, 4);
            break;
        case 5:
            _isCreateLayout5 = false;
            drop(_layout5Event);
            _layout5Id = 0;
            EventMag::RemoveBrick(key);
            break;
        case 6:
            _isCreateLayout6 = false;
            drop(_layout6DecorationBefore);
            _layout6Id = 0;
            DecorationMag::RemoveDecoration(key, 6);
            break;
        default:
            break;
    }
}

void RoguelikeBlock::ClearEvent() {
    clearLayer(5);
}
void RoguelikeBlock::ClearDecorationAfter() {
    clearLayer(4);
}
void RoguelikeBlock::ClearDecorationBefore() {
    clearLayer(6);
}

void RoguelikeBlock::ClearBlock() {
    for (std::int32_t layer : {3, 4, 5, 6}) clearLayer(layer);
}

// The private helpers are left unregistered. RBrickConfigs is given as a map converted at the time
// of reading, and reading it does not load the table.
QELT_REFLECT(RoguelikeBlock) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("PosX", &RoguelikeBlock::PosX);
    cls.field("PosY", &RoguelikeBlock::PosY);
    cls.field("MapId", &RoguelikeBlock::MapId);
    cls.field("_layout3Id", &RoguelikeBlock::_layout3Id);
    cls.field("_layout4Id", &RoguelikeBlock::_layout4Id);
    cls.field("_layout5Id", &RoguelikeBlock::_layout5Id);
    cls.field("_layout6Id", &RoguelikeBlock::_layout6Id);
    cls.field("_rootParent", &RoguelikeBlock::_rootParent);
    cls.field("_layout3", &RoguelikeBlock::_layout3);
    cls.field("_layout4", &RoguelikeBlock::_layout4);
    cls.field("_layout5", &RoguelikeBlock::_layout5);
    cls.field("_layout6", &RoguelikeBlock::_layout6);
    cls.field("_isCreateLayout3", &RoguelikeBlock::_isCreateLayout3);
    cls.field("_layout3Brick", &RoguelikeBlock::_layout3Brick);
    cls.staticProperty("RBrickConfigs", []() { return RoguelikeBlock::RBrickConfigs.toMap(); });
    cls.field("_isCreateLayout5", &RoguelikeBlock::_isCreateLayout5);
    cls.field("_layout5Event", &RoguelikeBlock::_layout5Event);
    cls.field("_event", &RoguelikeBlock::_event);
    cls.field("_isCreateLayout4", &RoguelikeBlock::_isCreateLayout4);
    cls.field("_layout4DecorationAfter", &RoguelikeBlock::_layout4DecorationAfter);
    cls.field("_decorationAfter", &RoguelikeBlock::_decorationAfter);
    cls.field("_isCreateLayout6", &RoguelikeBlock::_isCreateLayout6);
    cls.field("_layout6DecorationBefore", &RoguelikeBlock::_layout6DecorationBefore);
    cls.field("_decorationBefore", &RoguelikeBlock::_decorationBefore);
    cls.method("SetInfo", &RoguelikeBlock::SetInfo);
    cls.method("initLayout", &RoguelikeBlock::initLayout);
    cls.method("CreateMoveBlock", &RoguelikeBlock::CreateMoveBlock);
    cls.staticMethod("initRBrickConfigs", &RoguelikeBlock::initRBrickConfigs);
    cls.method("SetLayoutId", &RoguelikeBlock::SetLayoutId);
    cls.method("GetSpriteInfo", &RoguelikeBlock::GetSpriteInfo);
    cls.method("CreateEventBlock", &RoguelikeBlock::CreateEventBlock);
    cls.method("CreateDecorationAfterBlock", &RoguelikeBlock::CreateDecorationAfterBlock);
    cls.method("CreateDecorationBeforeBlock", &RoguelikeBlock::CreateDecorationBeforeBlock);
    cls.method("ClearEvent", &RoguelikeBlock::ClearEvent);
    cls.method("ClearDecorationAfter", &RoguelikeBlock::ClearDecorationAfter);
    cls.method("ClearDecorationBefore", &RoguelikeBlock::ClearDecorationBefore);
    cls.method("ClearBlock", &RoguelikeBlock::ClearBlock);
}

}  // namespace qelt
