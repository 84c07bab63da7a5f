/*
 * Runs the map authoring script from its start to the saved file and then reads the result back.
 * The fixture copies the sample project into the test's own project folder and clears static
 * state. The test registers the script as the first module, lets MainLua run it for three frames,
 * and loads the saved map into a fresh Lua state to check it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "lua/LuaEnv.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/MainLua.h"
#include "src/roguelike/MapTypeAttribute.h"
#include "src/roguelike/RogueLikeDecorationAttribute.h"
#include "src/roguelike/RogueLikeEventIdAttribute.h"
#include "tests/src/roguelike/MapFixture.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

// The authoring sample as the game team runs it: the script is the host's first module, over a
// copy of the sample's authoring project.
class AuthoringSampleTest : public MapFixture {
protected:
    void SetUp() override {
        MapFixture::SetUp();
        // The script works on a copy, so what it saves can't change the sample. Files that are
        // already in the project folder give way to the sample's.
        fs::copy(fs::path(QELT_MAPS_SAMPLE) / "project", project,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // The saved map is looked for under this path later, so it points into the project copy
        // and not at a folder shared between runs.
        engine->application().setPersistentDataPath((project / "persistent").string());
        fs::create_directories(project / "persistent");
        CommonVar::IsQuitApp = false;
        MainLua::LuaDic.clear();
        MapTypeAttribute::Clear();
        for (EventChoices* list :
             {&RogueLikeEventIdAttribute::List(), &RogueLikeDecorationAttribute::List()}) {
            list->Clear();
            list->REventConfigs.drop();
        }
    }
    void TearDown() override {
        // The engine stops while the modules are still registered. The quit flag is reset after
        // that, so the next test starts with false.
        stopEngine();
        MainLua::LuaDic.clear();
        CommonVar::IsQuitApp = false;
        MapTypeAttribute::Clear();
        MapFixture::TearDown();
    }
};

TEST_F(AuthoringSampleTest, PaintsPicksLaysOutAndSavesTheMap) {
    std::ifstream in(fs::path(QELT_MAPS_SAMPLE) / "author_map.lua", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The module must be in the dictionary before the MainLua component is added, since that is
    // where the host finds its first script.
    MainLua::LuaDic["First.FirstLua"] =
        std::make_shared<TextAsset>("First.FirstLua", Bytes(text.begin(), text.end()));
    GameObject::create("Launcher")->addComponent<MainLua>();
    frames(3);
    // A failing script shows up in the log and not as a C++ exception, so the log is checked
    // before the file. The message reads front() only when the check fails, that is, when there is
    // a line to show.
    EXPECT_EQ(logCount(LogType::Exception, ""), 0);
    EXPECT_TRUE(errorLines().empty()) << errorLines().front();

    const fs::path saved = project / "persistent" / "map_101.lua";
    ASSERT_TRUE(fs::exists(saved));
    lua::LuaEnv check;
    std::ifstream file(saved, std::ios::binary);
    std::stringstream body;
    body << file.rdbuf();
    // The saved file is Lua code that returns a table, so it is wrapped in a function and called
    // at once to put that table into map.
    check.doString("map = (function() " + body.str() + " end)()");
    // Lua counts from 1 and grid rows are 30 wide, so code(13, 13) reads entry 13 + 390 + 1 = 404.
    // Cells lie in rows of 6: (3, 2) is entry 16. Brick 1_0 is the seventh brick, so these names
    // give the row first.
    check.doString(R"(
        assert(map.mapId == 101 and map.mapType == '普通图')
        assert(map.grid.width == 30 and #map.grid.codes == 900)
        local function code(x, z) return map.grid.codes[x + z * 30 + 1] end
        assert(code(0, 0) == 1 and code(29, 0) == 1 and code(0, 29) == 1, 'the wall ring')
        assert(code(13, 13) == 2 and code(15, 15) == 2 and code(16, 16) == 0, 'the pool')
        assert(code(29, 29) == 15, 'the brush is clipped at the far corner')
        assert(map.picks[1].code == 1 and map.picks[2].code == 2 and map.picks[3].code == 0 and map.picks[4].code == 15)
        assert(#map.cells == 24 and #map.bricks == 24)
        assert(map.bricks[1] == 'Brick 0_0' and map.bricks[7] == 'Brick 1_0' and map.bricks[24] == 'Brick 3_5')
        assert(map.events[1] == 'Event 0_0' and map.events[2] == 'Event 1_4' and map.events[3] == 'Event 3_2')
        assert(map.decorationsAfter[1] == 'DecorationAfter 2_3' and map.decorationsBefore[1] == 'DecorationBefore 3_5')
        local c = map.cells[2 * 6 + 3 + 1]
        assert(c.layout3 == 10002 and c.layout4 == 1004, 'moss brick and rail at (3, 2)')
        assert(map.cells[1 * 6 + 4 + 1].layout5 == 1002 and map.cells[3 * 6 + 5 + 1].layout6 == 1005)
    )");
}

}  // namespace
}  // namespace qelt::test
