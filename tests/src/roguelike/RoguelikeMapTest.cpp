/*
 * Exercises the map editing objects on a small scene: a cell creates bricks, events and
 * decorations, which land as children of four layer containers and as entries in registries keyed
 * by cell. The fixture writes the brick and event tables and replaces the asset loader by one that
 * records each path. Pictures are checked after a frame() call, while names, ids, positions and
 * registries are checked straight after the call that changes them. The last test also binds a
 * real folder as the asset source.
 */
#include <gtest/gtest.h>

#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Sprite.h"
#include "src/roguelike/BrickMag.h"
#include "src/roguelike/DecorationMag.h"
#include "src/roguelike/EditorAssetLoader.h"
#include "src/roguelike/EventMag.h"
#include "src/roguelike/RoguelikeBlock.h"
#include "src/roguelike/RoguelikeDecoration.h"
#include "src/roguelike/RoguelikeEvent.h"
#include "src/roguelike/RoguelikeInfo.h"
#include "tests/src/roguelike/MapFixture.h"

namespace qelt::test {
namespace {

// A map root with its four layer containers and a container of cells.
class RoguelikeMapTest : public MapFixture {
protected:
    void SetUp() override {
        MapFixture::SetUp();
        root = GameObject::create("map");
        for (const char* name : {"cells", "行走层", "装饰一层", "事件层", "装饰二层"})
            GameObject::createWithRectTransform(name, root->transform());
        // The row label L1 can repeat because the id column identifies the record, as the lookups
        // of 1002 and 1003 below show.
        table("dt_roguebrick.lua",
              "LC = {\"id\",\"Atlas\",\"icon\",\"moveY\"}\n"
              "L1 = {10001,\"roguelike_a\",\"pic\",5}\n");
        table("dt_roguelikeevent.lua",
              "LC = {\"id\",\"type\",\"map_id\",\"name\",\"Atlas\",\"icon\",\"moveY\",\"Layout\"}\n"
              "L1 = {1001,5,101,\"宝箱\",\"roguelike_map\",\"chest\",0,5}\n"
              "L1 = {1002,7,101,\"镜像\",\"roguelike_map\",\"mirror\",0,5}\n"
              "L1 = {1003,1016,101,\"铁轨\",\"roguelike_map\",\"rail\",0,4}\n");
        // The loader answers every path with the same three textures, so a test learns which atlas
        // was wanted from requested and not from the picture. It captures this, and the reset in
        // TearDown unbinds it before the fixture goes away.
        EditorAssetLoader::loader = [this](const std::string& path) {
            requested.push_back(path);
            EditorAssetLoader::Answer answer;
            for (const char* name : {"pic", "chest", "mirror"})
                answer.push_back(std::make_shared<Texture2D>(8, 4, name));
            return answer;
        };
    }
    // Cells stand 10 units apart, so the expected heights below start from y * 10. The cell is
    // given its coordinates and map id before a test creates anything on it.
    RoguelikeBlock* cell(int x, int y) {
        auto* go = GameObject::createWithRectTransform("cell", child("cells")->transform());
        go->transform()->setPosition({float(x) * 10, float(y) * 10, 0});
        auto* block = go->addComponent<RoguelikeBlock>();
        block->SetInfo(x, y, 101);
        return block;
    }
    // The result of find is used unchecked, so the name must be one of the containers made in
    // SetUp.
    GameObject* child(const std::string& name) { return root->transform()->find(name)->gameObject(); }
    std::vector<std::string> childNames(const std::string& layer) {
        std::vector<std::string> out;
        GameObject* c = child(layer);
        for (std::size_t i = 0; i < c->childCount(); ++i) out.push_back(c->childAt(i)->name());
        return out;
    }

    GameObject* root = nullptr;
    std::vector<std::string> requested;
};

// A cell's key is y * 100 + x and its objects are named y_x, so (3, 2) gives key 203 and "Brick
// 2_3". That brick is created last but must stand before "Brick 2_60", because siblings follow the
// key and not the order of creation.
TEST_F(RoguelikeMapTest, LayerObjectsAreNamedRegisteredAndOrderedByCellKey) {
    // Keys 5, 150 and 260 exist; (3, 2) is key 203 and goes third.
    for (auto [x, y] : {std::pair{5, 0}, {50, 1}, {60, 2}}) cell(x, y)->CreateMoveBlock(10001);
    RoguelikeBlock* c = cell(3, 2);
    c->CreateMoveBlock(10001);
    EXPECT_EQ(childNames("行走层"),
              (std::vector<std::string>{"Brick 0_5", "Brick 1_50", "Brick 2_3", "Brick 2_60"}));
    EXPECT_EQ(BrickMag::brickDir->at(203).get(), c->_layout3Brick.get());
    EXPECT_EQ(c->_layout3Id, 10001);
    // The cell lies at 2 * 10 = 20 and the table's moveY of 5 is added to that.
    EXPECT_FLOAT_EQ(c->_layout3Brick->transform()->position().y, 25.0f) << "raised by moveY";

    frame();
    // Four bricks of one atlas make four requests, so an answer is not shared between them.
    ASSERT_EQ(requested.size(), 4u);
    // The table spells the atlas roguelike_a; the path takes the changed spelling and adds the
    // lib/atlas/ prefix and the Atlas suffix.
    EXPECT_EQ(requested[0], "lib/atlas/RogueLike_aAtlas");
    auto* image = c->_layout3Brick->getComponent<Image>();
    ASSERT_TRUE(image->sprite());
    EXPECT_EQ(image->sprite()->name(), "pic");
    EXPECT_EQ(RoguelikeBlock::RBrickConfigs.find(10001)->Atlas, "RogueLike_a")
        << "the record keeps the new name";

    GameObject* event = c->CreateEventBlock();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->name(), "Event 2_3");
    EXPECT_EQ(c->CreateEventBlock(), nullptr) << "one event per cell";
    EXPECT_EQ(c->CreateDecorationAfterBlock()->name(), "DecorationAfter 2_3");
    EXPECT_EQ(c->CreateDecorationBeforeBlock()->name(), "DecorationBefore 2_3");
    // Layer 4 already holds key 203, so key 204 belongs after it at index 1. For 7 the answer is
    // 0, although both decoration layers hold that key.
    EXPECT_EQ(DecorationMag::GetKeyIndex(204, 4), 1);
    EXPECT_EQ(DecorationMag::GetKeyIndex(204, 7), 0);
}

TEST_F(RoguelikeMapTest, EventsTakeTheirPictureAndHeightFromTheirId) {
    RoguelikeBlock* c = cell(1, 1);
    auto* event = c->CreateEventBlock()->getComponent<RoguelikeEvent>();
    ASSERT_EQ(event, c->_event.get());
    event->SetEventId(1002);
    event->UpdateEvent();
    event->UpdateEvent();
    // The mirror row has a moveY of 0, so the whole rise comes from the type. It adds up over the
    // two updates, which makes a repeated UpdateEvent visible in the position.
    EXPECT_FLOAT_EQ(event->transform()->position().y, 10.0f + 180.0f) << "type 7 rises at every update";
    EXPECT_EQ(c->_layout5Id, 1002);
    frame();
    EXPECT_EQ(requested.back(), "lib/atlas/RogueLike_mapAtlas");
    EXPECT_EQ(event->getComponent<Image>()->sprite()->name(), "mirror");

    // No row has id 4242, so the update logs an error and the cell keeps the id of the last event
    // that was found.
    event->SetEventId(4242);
    event->UpdateEvent();
    EXPECT_TRUE(logged(LogType::Error, "请检查配置，出现没法检测的事件：4242"));
    EXPECT_EQ(c->_layout5Id, 1002);

    auto* decoration = c->CreateDecorationBeforeBlock()->getComponent<RoguelikeDecoration>();
    EXPECT_EQ(decoration->LayoutIndex, 6);
    // Row 1003 names 4 in its Layout column, yet the id ends up in _layout6Id: the decoration's
    // own LayoutIndex decides where it is stored.
    decoration->SetEventId(1003);
    decoration->UpdateEvent();
    EXPECT_EQ(c->_layout6Id, 1003);
}

TEST_F(RoguelikeMapTest, ClearingEmptiesLayersIdsAndRegistries) {
    RoguelikeBlock* c = cell(4, 0);
    c->CreateEventBlock();
    // Gives layer 5 a nonzero id, so the check after ClearBlock has something to find cleared.
    c->SetLayoutId(5, 1001);
    c->ClearBlock();
    EXPECT_EQ(c->_layout3Id + c->_layout4Id + c->_layout5Id + c->_layout6Id, 0);
    EXPECT_TRUE(childNames("事件层").empty());
    // Cell (4, 0) has key 0 * 100 + 4 = 4.
    EXPECT_EQ(EventMag::eventDir->count(4), 0u);
    EXPECT_FALSE(BrickMag::brickDir.has_value()) << "no brick was ever added";

    // Clearing through a decoration of layer 4 removes the cell's layer-6 decoration too.
    auto* after = c->CreateDecorationAfterBlock()->getComponent<RoguelikeDecoration>();
    c->CreateDecorationBeforeBlock();
    after->ClearEvent();
    EXPECT_TRUE(childNames("装饰一层").empty());
    EXPECT_TRUE(childNames("装饰二层").empty());
    EXPECT_TRUE(DecorationMag::decorationDir->empty() && DecorationMag::decorationDir2->empty());
    // An event clears itself through its cell.
    c->CreateEventBlock()->getComponent<RoguelikeEvent>()->ClearEvent();
    EXPECT_TRUE(childNames("事件层").empty());
    EXPECT_NE(c->CreateEventBlock(), nullptr) << "a cleared layer can be filled again";
}

TEST_F(RoguelikeMapTest, AnUnknownBrickFailsAndLeavesTheMarkSet) {
    RoguelikeBlock* c = cell(0, 0);
    // The mark is already up when the lookup of 999 throws, so the second call returns without
    // trying the lookup again.
    EXPECT_THROW(c->CreateMoveBlock(999), std::invalid_argument);
    EXPECT_TRUE(c->_isCreateLayout3);
    EXPECT_NO_THROW(c->CreateMoveBlock(999)) << "the mark stops further tries";
    c->ClearBlock();
    EXPECT_NO_THROW(c->CreateMoveBlock(10001));
}

TEST_F(RoguelikeMapTest, MapPreviewShowsTexturesOnlyAndFolderLoaderStaysInItsRoot) {
    auto* info = root->addComponent<RoguelikeInfo>();
    auto* raw = GameObject::createWithRectTransform("preview")->addComponent<RawImage>();
    // The preview is requested through the same loader and takes a texture from its answer.
    // Passing a null texture to ShowRawI then empties the image.
    info->SetRawi("maps/101", raw);
    frame();
    ASSERT_TRUE(raw->texture());
    EXPECT_EQ(raw->texture()->name(), "pic");
    info->ShowRawI(raw, nullptr);
    EXPECT_FALSE(raw->texture());

    // The folder loader reads picture files from disk, so the test encodes a real PNG instead of
    // handing over a texture object.
    Texture2D picture(2, 2, "tile");
    const Bytes png = picture.encodeToPNG();
    projectFile("art/lib/atlas/RogueLike_aAtlas/pic.png", std::string(png.begin(), png.end()));
    // This picture lies beside the bound folder. Neither climbing out with ".." nor an absolute
    // path may bring it back below.
    projectFile("secret.png", std::string(png.begin(), png.end()));
    EditorAssetLoader::BindFolder((project / "art").string());
    const auto atlas = EditorAssetLoader::Load("lib/atlas/RogueLike_aAtlas");
    ASSERT_EQ(atlas.size(), 1u);
    // The sprite is found by the file's name without its extension.
    EXPECT_EQ(EditorAssetLoader::FindSprite(atlas, "pic")->name(), "pic");
    EXPECT_TRUE(EditorAssetLoader::Load("../secret").empty());
    EXPECT_TRUE(EditorAssetLoader::Load((project / "secret").string()).empty());
}

}  // namespace
}  // namespace qelt::test
