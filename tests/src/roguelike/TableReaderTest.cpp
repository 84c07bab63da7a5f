/*
 * Checks how exported Lua tables become cached records, and how those records and the map
 * enumerations look from C++ and from scripts. Each table test writes a file into the fixture's
 * project and then triggers a load, either through a cache's load-once function or directly
 * through a reader with a row callback. A cache counts as loaded after its first attempt, even a
 * failed one, so a test that needs a second reading has to reset the process state first.
 */
#include <gtest/gtest.h>

#include "engine/core/reflect/Registry.h"
#include "src/roguelike/ConfigRougelikeMap.h"
#include "src/roguelike/ConfigTableReader.h"
#include "src/roguelike/RoguelikeBlock.h"
#include "src/roguelike/RoguelikeEvent.h"
#include "tests/src/roguelike/MapFixture.h"

namespace qelt::test {
namespace {

using TableReaderTest = MapFixture;

TEST_F(TableReaderTest, HeaderPositionsPickTheColumnsOfEveryLaterRow) {
    // The header puts icon first and id second, so a row is read by the header's order and not by
    // the order of the record's fields. The header line ends in \r\n and the rows in \n, and both
    // must be accepted.
    table("dt_roguebrick.lua",
          "-- exported by the table tool\n"
          "local dt_roguebrick = {\n"
          "LC = {\"icon\",\"id\",\"moveY\",\"Atlas\"},\r\n"
          "L10001 = {\"pic\",10001,5,\"roguelike_a\"},\n"
          "L10002 = {\"wall\",10002,-3,\"roguelike_b\"},\n"
          "  L10003 = {\"indented lines are not rows\",10003,0,\"x\"},\n"
          "L10001 = {\"pic2\",10001,7,\"roguelike_c\"},\n"
          "}\n");
    RoguelikeBlock::initRBrickConfigs();
    const auto& order = RoguelikeBlock::RBrickConfigs.inOrder();
    ASSERT_EQ(order.size(), 2u);
    // The repeated id keeps its first place and takes the last row's values.
    EXPECT_EQ(order[0]->BrickId, 10001);
    EXPECT_EQ(order[0]->Icon, "pic2");
    EXPECT_EQ(order[0]->MoveY, 7);
    EXPECT_EQ(order[0]->Atlas, "roguelike_c");
    EXPECT_EQ(order[1]->MoveY, -3);
}

TEST_F(TableReaderTest, UnmatchedHeadersAndEarlyRowsReadTheFirstColumn) {
    // A space after the comma hides "moveY" and "Atlas": they keep position 0, as does every column
    // of the row before the header.
    table("dt_roguebrick.lua",
          "L1 = {\"7\"}\n"
          "LC = {\"id\",\"icon\", \"moveY\", \"Atlas\"}\n"
          "L1 = {42,\"pic\",5,\"a\"}\n");
    ConfigTableReader reader(4);
    std::vector<std::vector<std::string>> rows;
    using K = ConfigTableReader::Kind;
    // Fetching each column as text shows which value was picked, even where a number stands in a
    // column meant for a name.
    reader.Read(RoguelikeBlock::kBrickTable,
                {{"id", K::Text}, {"icon", K::Text}, {"moveY", K::Text}, {"Atlas", K::Text}},
                [&](const ConfigTableReader::Row& row) {
                    rows.push_back({row[0].text, row[1].text, row[2].text, row[3].text});
                });
    ASSERT_EQ(rows.size(), 2u);
    // The row holds a single value, and all four columns read it.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"7", "7", "7", "7"}));
    // "icon" follows its comma directly and is found at position 1; the two hidden columns fall
    // back to the id, 42.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"42", "pic", "42", "42"}));
}

TEST_F(TableReaderTest, MalformedLinesStopTheReadingWithFileAndLineAndKeepEarlierRows) {
    // Each case gives a bad line and a part of the message it must cause. Row values are evaluated
    // as Lua, so a syntax error, a use of os and an endless loop each have to end in a reading
    // error instead of stopping the test process.
    struct Case {
        const char* badLine;
        const char* reason;
    } cases[] = {
        {"L1 = \"no braces\"", "row line without its braces"},
        {"L1 = {\"pic\",\"notanumber\",5,\"a\"}", "holds no integer"},
        {"L1 = {\"pic\",2,5}", "is nil"},
        {"L1 = {\"pic\",2,5,\"a\" ,,}", "chunk"},
        {"L1 = {os.exit(3),2,5,\"a\"}", "os"},
        {"L1 = {(function() while true do end end)()}", "too long"},
        {"LC = \"icon\"", "header line without its braces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badLine);
        // Without the reset the cache of the previous case would suppress this reading, and
        // without clearLogs its logged error could satisfy the check below.
        resetProcessState();
        clearLogs();
        table("dt_roguebrick.lua",
              std::string("LC = {\"icon\",\"id\",\"moveY\",\"Atlas\"}\nL1 = {\"pic\",1,5,\"a\"}\n") +
                  c.badLine + "\nL3 = {\"pic\",3,5,\"a\"}\n");
        try {
            RoguelikeBlock::initRBrickConfigs();
            ADD_FAILURE() << "no error";
        } catch (const ConfigTableError& e) {
            EXPECT_NE(std::string(e.what()).find("dt_roguebrick.lua:3: "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_TRUE(logged(LogType::Error, "dt_roguebrick.lua:3"));
        ASSERT_EQ(RoguelikeBlock::RBrickConfigs.size(), 1u);
        // The cache exists now, so a later use does not read the table again.
        EXPECT_NO_THROW(RoguelikeBlock::initRBrickConfigs());
    }
}

TEST_F(TableReaderTest, AMissingTableFailsTheFirstUseOnly) {
    // The failed attempt leaves an empty cache behind, so the second call finds the table loaded
    // with zero records and stays quiet.
    EXPECT_THROW(RoguelikeBlock::initRBrickConfigs(), ConfigTableError);
    EXPECT_TRUE(logged(LogType::Error, "GameLua/Config/Excel/dt_roguebrick.lua"));
    EXPECT_NO_THROW(RoguelikeBlock::initRBrickConfigs());
    EXPECT_EQ(RoguelikeBlock::RBrickConfigs.size(), 0u);
}

TEST_F(TableReaderTest, EventTableFromScriptsWithItsOwnColumns) {
    table("dt_roguelikeevent.lua",
          "LC = {\"id\",\"map_id\",\"type\",\"name\",\"Atlas\",\"icon\",\"moveY\",\"Layout\"}\n"
          "L1001 = {1001,101,7,\"镜像\",\"roguelike_map\",\"mirror\",12,5}\n");
    // Looking up an id from a script does not load the table; it gives nil until LoadOnce has run.
    // Both scripts share one environment, and the second sees the records loaded in between.
    run(R"(
        assert(RoguelikeEvent.REventConfigs[1001] == nil, 'not loaded yet')
    )");
    EventTable::LoadOnce(RoguelikeEvent::REventConfigs, EventTable::Columns::Events);
    run(R"(
        local e = RoguelikeEvent.REventConfigs[1001]
        assert(e.EventId == 1001 and e.MapId == 101 and e.type == 7 and e.Icon == 'mirror', tostring(e.type))
        assert(e.MoveY == 12 and e.Layout == 5 and e.name == '', 'the event reader fetches no name')
    )");
}

TEST_F(TableReaderTest, MeshUiAndEnumerationsByName) {
    // The six points of number 2 run from 0.25 to 0.365 in x and from 0.75 down to 0.615 in y.
    // Number 5 has no such area and gives six zero points.
    const auto uv = ConfigRougelikeMap::GetMeshUI(2);
    ASSERT_EQ(uv.size(), 6u);
    EXPECT_FLOAT_EQ(uv[0].x, 0.25f);
    EXPECT_FLOAT_EQ(uv[0].y, 0.75f);
    EXPECT_FLOAT_EQ(uv[2].x, 0.365f);
    EXPECT_FLOAT_EQ(uv[5].y, 0.615f);
    for (const auto& p : ConfigRougelikeMap::GetMeshUI(5)) EXPECT_TRUE(p.x == 0.0f && p.y == 0.0f);

    const EnumInfo* kinds = Registry::instance().findEnum("ObjType");
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->find("怪物")->value, 3);
    EXPECT_EQ(kinds->nameOf(16), "Npc");
    // Names outside ASCII are not Lua identifiers, so they need the bracket form. The two current
    // ids are the values set by resetProcessState, and the point list is indexed from 0 in Lua as
    // in C++.
    run(R"(
        assert(BlockType.grass10 == 20 and BlockType.corner == 5 and BlockType.grep == 4)
        assert(DynamicBlockType.max == 2)
        assert(ObjType['请选择类型'] == 0 and ObjType['采集物'] == 6 and ObjType['跳转点'] == 2)
        assert(RogueLikeDefine.CurMapId == 101 and RogueLikeDefine.CurBrickId == 10001)
        local info = GameObject('map'):AddComponent('MapInfo')
        assert(info.MapType == 1 and info.MapId == 0)
        local uv = ConfigRougelikeMap.GetMeshUI(1)
        assert(math.abs(uv[0].y - 1) < 1e-6 and math.abs(uv[5].y - 0.875) < 1e-6)
    )");
}

}  // namespace
}  // namespace qelt::test
