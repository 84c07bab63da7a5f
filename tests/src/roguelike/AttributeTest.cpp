/*
 * Tests the lookup lists that turn config tables into choices: map types from a text file, events
 * and decorations of the current map, and objects by kind and map. Each list gives display names
 * by position and converts between a position and the stored value. The lists are static and
 * filled on use, so the fixture empties them around each test. The last test applies the object
 * tables to a placed object, which takes its name and its child from them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/GameObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "src/roguelike/ConfigTableReader.h"
#include "src/roguelike/MapTypeAttribute.h"
#include "src/roguelike/MonsterTypeAttribute.h"
#include "src/roguelike/ObjInfo.h"
#include "src/roguelike/RogueLikeDecorationAttribute.h"
#include "src/roguelike/RogueLikeDefine.h"
#include "src/roguelike/RogueLikeEventIdAttribute.h"
#include "src/scriptlib/LuaCallHostUtil.h"
#include "tests/src/roguelike/MapFixture.h"

namespace qelt::test {
namespace {

using Names = std::vector<std::string>;
using Ids = std::vector<std::int32_t>;

class AttributeTest : public MapFixture {
protected:
    void SetUp() override {
        MapFixture::SetUp();
        // The lists outlive a test, so they are emptied before it as well as after; otherwise
        // tables from another project folder could still be served.
        clearAttributes();
    }
    void TearDown() override {
        clearAttributes();
        MapFixture::TearDown();
    }
    static void clearAttributes() {
        MapTypeAttribute::Clear();
        MonsterTypeAttribute::Clear();
        for (EventChoices* list :
             {&RogueLikeEventIdAttribute::List(), &RogueLikeDecorationAttribute::List()}) {
            list->Clear();
            list->REventConfigs.drop();
        }
        // A loader set by a test may hold that test's locals by reference, so it must not stay
        // behind.
        ObjInfo::ResourceLoader = nullptr;
    }
    void mapTypes(const std::string& utf8) {
        // The map type file is GB2312 and not UTF-8, so the text is converted first. Binary mode
        // then keeps the line ends just as the test wrote them.
        const Bytes gb = LuaCallHostUtil::ConvertStringToBytes(utf8, "GB2312");
        const auto path = project / "ExcelConfig" / "MapType.txt";
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(gb.begin(), gb.end());
    }
    // The monster table varies by test, the others are fixed. Their gaps are used below: collect
    // has no Prefab or level column, and the second transport has a nil Prefab.
    void objectTables(const std::string& monsters) {
        table("dt_monster.lua", monsters);
        table("dt_npc.lua",
              "LC = {\"id\",\"name\",\"Prefab\",\"level\"}\nL1 = {102001,\"商人\",\"npc/merchant\",3}\n");
        table("dt_collect.lua", "LC = {\"id\",\"name\"}\nL1 = {101900,\"草药\"}\n");
        table("dt_transport.lua",
              "LC = {\"id\",\"name\",\"Prefab\"}\nL1 = {7,\"东门\",\"gate\"}\nL1 = {9,\"西门\",nil}\n");
    }
};

TEST_F(AttributeTest, MapTypesFromGb2312TextWithIndexAndValueRoundTrips) {
    // Commas separate the entries, with or without a line break after them, and the blanks around
    // 2 are ignored.
    mapTypes("普通图=1,\r\n迷宫= 2 ,\nboss=30\n");
    EXPECT_EQ(MapTypeAttribute::GetNames(), (Names{"普通图", "迷宫", "boss"}));
    // Going from position to value and back must return the same position. The values 1, 2 and 30
    // make sure that value and position aren't mixed up.
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(MapTypeAttribute::GetDefaultIndex(MapTypeAttribute::GetMapTypeByIdx(i)), i);
    // The two directions fail differently: an unknown value gives -1, while a position past the
    // end throws.
    EXPECT_EQ(MapTypeAttribute::GetDefaultIndex(3), -1);
    EXPECT_THROW(MapTypeAttribute::GetMapTypeByIdx(3), std::out_of_range);
    run(R"(assert(MapTypeAttribute.GetNames()[1] == '迷宫' and MapTypeAttribute.GetMapTypeByIdx(2) == 30))");

    MapTypeAttribute::Clear();
    mapTypes("a=1,b=2\n");
    EXPECT_EQ(MapTypeAttribute::GetNames(), (Names{"a", "b"}));
    EXPECT_EQ(MapTypeAttribute::GetDefaultIndex(2), 1);
}

TEST_F(AttributeTest, ABadMapTypeFileFailsUntilItIsFixed) {
    EXPECT_THROW(MapTypeAttribute::Init(), ConfigTableError) << "missing file";
    // An entry without an equals sign, a value that is no number, a comma with nothing after it,
    // and a number beyond 32 bits. One bad entry rejects the whole file, even where a=1 before it
    // is valid.
    for (const char* bad : {"a=1,b", "a=1,b=x", "a=1,", "a=99999999999"}) {
        SCOPED_TRACE(bad);
        mapTypes(bad);
        EXPECT_THROW(MapTypeAttribute::Init(), ConfigTableError);
        // Types stays empty after a failure, so the next use reads the file again. That lets the
        // corrected a=1 load below without a Clear.
        EXPECT_FALSE(MapTypeAttribute::Types.has_value());
    }
    EXPECT_TRUE(logged(LogType::Error, "MapType.txt"));
    mapTypes("a=1");
    EXPECT_EQ(MapTypeAttribute::GetDefaultIndex(1), 0);
}

TEST_F(AttributeTest, EventAndDecorationChoicesOfTheCurrentMap) {
    // While map 101 is current, 1003 is left out because it belongs to 102. Of the rest, the event
    // list shows types 5, 1022 and 1500 but not 1016 or 2. The decoration list takes 1016 and
    // 1022, so 1004 appears in both.
    table("dt_roguelikeevent.lua",
          "LC = {\"id\",\"type\",\"map_id\",\"name\"}\n"
          "L1 = {1001,5,101,\"宝箱\"}\n"
          "L1 = {1002,1016,101,\"铁轨\"}\n"
          "L1 = {1003,5,102,\"远方\"}\n"
          "L1 = {1004,1022,101,\"石头\"}\n"
          "L1 = {1005,2,101,\"卡牌\"}\n"
          "L1 = {1006,1500,101,\"新\"}\n");
    EXPECT_EQ(RogueLikeEventIdAttribute::GetEventConfigById(1001), nullptr) << "does not load the cache";
    // An event label joins type number, type name, a slash, id and event name. Type 1500 has no
    // name of its own and gets 序号 before its number.
    EXPECT_EQ(RogueLikeEventIdAttribute::GetNames(),
              (Names{"5普通宝箱/1001宝箱", "1022不可走的装饰/1004石头", "序号1500/1006新"}));
    EXPECT_EQ(RogueLikeDecorationAttribute::GetNames(), (Names{"1002铁轨", "1004石头"}));
    EXPECT_EQ(RogueLikeEventIdAttribute::GetDefaultIndex(1004), 1);
    EXPECT_EQ(RogueLikeEventIdAttribute::GetMapTypeByIdx(2), 1006);
    EXPECT_EQ(RogueLikeDecorationAttribute::GetDefaultIndex(1001), -1);
    // The lookup by id isn't limited to the current map, so 1003 of map 102 is found while 101 is
    // current.
    EXPECT_EQ(RogueLikeEventIdAttribute::GetEventConfigById(1003)->name, "远方");

    // Setting the map is enough to get other lists; no Clear is called in between.
    RogueLikeDefine::CurMapId = 102;
    EXPECT_EQ(RogueLikeEventIdAttribute::GetNames(), (Names{"5普通宝箱/1003远方"}));
    EXPECT_TRUE(RogueLikeDecorationAttribute::GetNames().empty());
    run(R"(
        assert(RogueLikeEventIdAttribute.GetTypeName(1500) == '序号1500')
        assert(RogueLikeEventIdAttribute.GetTypeName(0) == '0起点')
        RogueLikeDefine.CurMapId = 101
        assert(RogueLikeDecorationAttribute.GetMapTypeByIdx(0) == 1002)
    )");
}

TEST_F(AttributeTest, ObjectListsByMapWithNumberedRepeats) {
    // The front of the id names the map: 101001 belongs to "101" and 102005 to "102". The id
    // 101002 is there three times, the last time with another level.
    objectTables(
        "LC = {\"id\",\"name\",\"Prefab\",\"level\"}\n"
        "L1 = {101001,\"史莱姆\",\"monster/slime\",1}\n"
        "L1 = {102005,\"狼\",\"monster/wolf\",2}\n"
        "L1 = {101002,\"蝙蝠\",nil,3}\n"
        "L1 = {101002,\"蝙蝠\",nil,3}\n"
        "L1 = {101002,\"蝙蝠\",nil,4}\n");
    EXPECT_EQ(MonsterTypeAttribute::GetMapIds(3), (Names{"101", "102"}));
    // A label is name and id. Repeats get _2 and _3, so equal rows can still be told apart in the
    // list.
    EXPECT_EQ(MonsterTypeAttribute::GetNames(3, "101"),
              (Names{"史莱姆_101001", "蝙蝠_101002", "蝙蝠_101002_2", "蝙蝠_101002_3"}));
    for (std::int32_t i = 0; i < 4; ++i) {
        const std::int32_t id = MonsterTypeAttribute::GetTypeId(3, i, "101");
        // Positions 1 to 3 share one id and lead back to position 1, so the round trip is compared
        // by id and not by position.
        EXPECT_EQ(
            MonsterTypeAttribute::GetTypeId(3, MonsterTypeAttribute::GetDefaultIndex(3, id, "101"), "101"),
            id);
    }
    EXPECT_EQ(MonsterTypeAttribute::GetDefaultIndex(3, 101002, "101"), 1) << "the first position";
    // Unlike the map types, a bad position doesn't throw here: past the end, negative or on an
    // unknown map, the id is 0.
    EXPECT_EQ(MonsterTypeAttribute::GetTypeId(3, 4, "101"), 0);
    EXPECT_EQ(MonsterTypeAttribute::GetTypeId(3, -1, "101"), 0);
    EXPECT_EQ(MonsterTypeAttribute::GetTypeId(3, 0, "999"), 0);
    EXPECT_EQ(MonsterTypeAttribute::GetDefaultIndex(3, 5, "101"), -1);
    // The last row of a repeated id wins, hence level 4 and not 3. A nil Prefab is read as empty
    // text.
    EXPECT_EQ(MonsterTypeAttribute::GetConfigByTypeId(3, 101002)->level, 4);
    EXPECT_EQ(MonsterTypeAttribute::GetConfigByTypeId(3, 101002)->Prefab, "");

    // Kind 16 reads the npc table, 6 the collect table and 2 the transport table. Transports
    // aren't grouped by map: any map text gives the full list, and the labels carry no id.
    EXPECT_EQ(MonsterTypeAttribute::GetNames(16, "102"), (Names{"商人_102001"}));
    EXPECT_EQ(MonsterTypeAttribute::GetConfigByTypeId(6, 101900)->level, -1) << "no level column";
    EXPECT_EQ(MonsterTypeAttribute::GetNames(2, "any"), (Names{"东门", "西门"}));
    EXPECT_EQ(MonsterTypeAttribute::GetTypeId(2, 1, ""), 9);
    EXPECT_EQ(MonsterTypeAttribute::GetDefaultIndex(2, 7, ""), 0);
    // Kind 5 has no table behind it, which gives an empty list and a null config, not an error.
    EXPECT_TRUE(MonsterTypeAttribute::GetNames(5, "101").empty());
    EXPECT_TRUE(MonsterTypeAttribute::GetMapIds(2).empty());
    EXPECT_EQ(MonsterTypeAttribute::GetConfigByTypeId(5, 101001), nullptr);
    run(R"(assert(MonsterTypeAttribute.GetNames(ObjType['怪物'], '102')[0] == '狼_102005'))");

    // Clear drops the tables, so a changed file shows at the next use.
    table("dt_monster.lua", "LC = {\"id\",\"name\"}\nL1 = {103001,\"龙\"}\n");
    EXPECT_EQ(MonsterTypeAttribute::GetMapIds(3), (Names{"101", "102"}));
    MonsterTypeAttribute::Clear();
    EXPECT_EQ(MonsterTypeAttribute::GetMapIds(3), (Names{"103"}));
}

TEST_F(AttributeTest, AnIdTooShortToNameItsMapFailsThatFile) {
    objectTables("LC = {\"id\",\"name\"}\nL1 = {12,\"小\"}\n");
    EXPECT_THROW(MonsterTypeAttribute::Init(), ConfigTableError);
    EXPECT_TRUE(logged(LogType::Error, "dt_monster.lua"));
}

TEST_F(AttributeTest, PlacedObjectsAreNamedAndHoldAnInstanceOfTheirTemplate) {
    objectTables("LC = {\"id\",\"name\",\"Prefab\"}\nL1 = {101001,\"史莱姆\",\"monster/slime\"}\n");
    std::vector<std::string> loaded;
    // The loader replaces real asset loading and notes each path, so the test can prove that the
    // Prefab column is what gets loaded, and just once.
    ObjInfo::ResourceLoader = [&](const std::string& path) {
        loaded.push_back(path);
        return std::make_shared<GameObjectTemplate>("slime", R"({"name": "slime"})");
    };
    auto* info = GameObject::create("obj")->addComponent<ObjInfo>();
    // Init has to remove this child before it adds the instance; otherwise the child count below
    // would be 2.
    GameObject::create("old child", info->transform());
    info->UpdateYRotation(90);
    info->Type = ObjType::怪物;
    info->TypeId = 101001;
    info->Init();
    EXPECT_EQ(loaded, (Names{"monster/slime"}));
    EXPECT_EQ(info->gameObject()->name(), "史莱姆");
    ASSERT_EQ(info->gameObject()->childCount(), 1u);
    ASSERT_TRUE(info->CachedGo);
    EXPECT_EQ(info->CachedGo->name(), "slime");
    EXPECT_NEAR(info->CachedGo->transform()->localEulerAngles().y, 180.0f, 1e-3);
    // YRotation adds up, 90 and 90 giving 180, while the instance's own y angle goes from 180 to
    // 90. The stored number and the visible angle are not the same.
    info->UpdateYRotation(90);
    EXPECT_NEAR(info->CachedGo->transform()->localEulerAngles().y, 90.0f, 1e-3);
    EXPECT_EQ(info->YRotation, 180);

    // This kind has no table, so the object is named after the kind itself, and the earlier
    // instance goes away without a new one.
    info->Type = ObjType::出生点;
    info->Init();
    EXPECT_EQ(info->gameObject()->name(), "出生点");
    EXPECT_FALSE(info->CachedGo);
    EXPECT_EQ(info->config, nullptr);
    EXPECT_EQ(info->gameObject()->childCount(), 0u);
}

}  // namespace
}  // namespace qelt::test
