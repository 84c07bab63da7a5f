/*
 * Runs a small packaged Lua game inside the engine and checks what its host passes on to it. The
 * package's scripts write each event they receive into tables, and the tests read those back as
 * text, so one string comparison covers both which events arrived and their order. The first test
 * follows a host from creation through frames, scene changes and prefab events to its destruction,
 * and its steps depend on that order. The others cover a host that was given no package and the
 * loading of the package from a file on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"
#include "src/luahost/MiniGameBehaviour.h"
#include "src/luahost/PrefabBehaviour.h"
#include "tests/src/luahost/HostFixture.h"

namespace qelt::test {
namespace {

using MiniGameTest = HostFixture;

// Entry script of the test package. Each callback appends one line to a table of the shared log
// module, and journal joins such a table with '|' and replaces it with an empty one, so a read
// shows just what happened since the previous read.
constexpr std::string_view kManagerInit = R"(
    local log = require('manager.log')
    function miniUpdate(dt, unscaled) log.frames[#log.frames + 1] = string.format('update %.2f %.2f', dt, unscaled) end
    function miniFixedUpdate(step) fixedSteps = (fixedSteps or 0) + 1 fixedStep = step end
    function miniLateUpdate() log.frames[#log.frames + 1] = 'late' end
    function miniOnSceneLoaded(scene, mode, hash) log.scenes[#log.scenes + 1] = scene.name .. ' ' .. mode .. ' ' .. hash end
    function miniOnSceneUnloaded(scene, hash) log.scenes[#log.scenes + 1] = 'unloaded ' .. hash end
    function miniOnPrefabEvent(state, id) log.prefabs[#log.prefabs + 1] = state .. ' ' .. id end
    function journal(name) local text = table.concat(log[name], '|') log[name] = {} return text end
)";
constexpr std::string_view kManagerLog = "return {frames = {}, scenes = {}, prefabs = {}}";

// Packs the two scripts under the names by which they are found: the init script requires
// 'manager.log', so that entry has to carry exactly this name.
AssetBundleWriter miniGamePackage() {
    AssetBundleWriter writer;
    writer.addText("manager.init", kManagerInit);
    writer.addText("manager.log", kManagerLog);
    return writer;
}

TEST_F(MiniGameTest, RunsFromItsPackageWithItsOwnEvents) {
    std::shared_ptr<AssetBundle> package = AssetBundle::loadFromMemory(miniGamePackage().writeToMemory());
    ASSERT_NE(package, nullptr);
    MiniGameBehaviour* host = MiniGameBehaviour::instance();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->gameObject()->name(), "MiniGameBehaviour");
    EXPECT_EQ(MiniGameBehaviour::instance(), host);
    // The comma expression runs init before luaEnv is read. Holding a shared_ptr here keeps the
    // environment object alive past the host, so that disposed() can still be asked at the end.
    std::shared_ptr<lua::LuaEnv> mini = (host->init(package), host->luaEnv);
    ASSERT_NE(mini, nullptr);

    frame(0.1);
    EXPECT_EQ(mini->evaluate<std::string>("return journal('frames')"), "update 0.10 0.10|late");
    // A frame of 0.1 s at a fixed step of 0.02 s gives 0.1 / 0.02 = 5 steps.
    EXPECT_EQ(mini->get<int>("fixedSteps"), 5);
    EXPECT_FLOAT_EQ(*mini->get<float>("fixedStep"), 0.02f);
    frames(10, 0.1);
    EXPECT_GT(MiniGameBehaviour::lastGCTime, 1.0f);  // the environment ticked once a second had passed

    SceneManager& scenes = engine->sceneManager();
    scenes.registerScene("Arena", [](Scene&) {});
    Scene* arena = scenes.loadScene("Arena", LoadSceneMode::Additive);
    ASSERT_NE(arena, nullptr);
    // Taken while the scene is still loaded, since the expected text needs the hash after the
    // unload.
    const std::string hash = std::to_string(arena->hashCode());
    scenes.unloadScene(arena);
    EXPECT_EQ(mini->evaluate<std::string>("return journal('scenes')"),
              "Arena 1 " + hash + "|unloaded " + hash);

    GameObject* item = GameObject::create("Item");
    PrefabBehaviour* prefab = item->addComponent<PrefabBehaviour>();
    const std::string id = std::to_string(item->instanceId());
    EXPECT_EQ(prefab->prefabGuid, item->instanceId());
    // Start has to fall between Enable and Disable in the journal, so a frame runs before the
    // object is switched off.
    frame();
    item->setActive(false);
    destroyImmediate(item);
    EXPECT_EQ(mini->evaluate<std::string>("return journal('prefabs')"),
              "Awake " + id + "|Enable " + id + "|Start " + id + "|Disable " + id + "|Destroy " + id);

    // Destroying the host's object ends the game: the state flag is set, the environment disposed
    // and the package unloaded. From then on instance() returns null until ResetState is called.
    destroyImmediate(host->gameObject());
    EXPECT_TRUE(MiniGameBehaviour::GameState());
    EXPECT_TRUE(mini->disposed());
    EXPECT_TRUE(package->isUnloaded());
    // After the exit nothing brings the host back, and template instances report to no one.
    GameObject::create("Late")->addComponent<PrefabBehaviour>();
    scenes.loadScene("Arena", LoadSceneMode::Additive);
    frames(2);
    EXPECT_EQ(MiniGameBehaviour::instance(), nullptr);
    EXPECT_EQ(exceptions(), 0);
    MiniGameBehaviour::ResetState();
    EXPECT_NE(MiniGameBehaviour::instance(), nullptr);
}

TEST_F(MiniGameTest, TemplateWithoutGameMakesAnIdleHost) {
    GameObject::create("Item")->addComponent<PrefabBehaviour>();
    // Reads the field directly, because instance() would create a host itself and hide whether the
    // component had done so.
    MiniGameBehaviour* host = MiniGameBehaviour::_instance.get();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->luaEnv, nullptr);
    // 40 frames of 0.1 s make 4 s, well past the one second after which a running environment
    // would have moved lastGCTime.
    frames(40, 0.1);
    EXPECT_EQ(MiniGameBehaviour::lastGCTime, 0.0f);
    EXPECT_EQ(exceptions(), 0);
}

struct PackageFileCase {
    const char* name;
    bool present;
};

class MiniGameFileTest : public HostFixture, public ::testing::WithParamInterface<PackageFileCase> {};

TEST_P(MiniGameFileTest, InitLoadsThePackageFromStreamingAssets) {
    const std::filesystem::path file = dir / "StreamingAssets/MiniGame/Res/minigamescript.bundle";
    if (GetParam().present) {
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(miniGamePackage().writeToFile(file));
    }
    MiniGameBehaviour* host = MiniGameBehaviour::instance();
    if (GetParam().present) {
        lua::LuaEnv* mini = host->init();
        ASSERT_NE(mini, nullptr);
        EXPECT_EQ(mini->evaluate<std::string>("return type(miniUpdate)"), "function");
    } else {
        EXPECT_THROW(host->init(), lua::LuaError);
    }
    // Checked in both cases, so the path has to be recorded even when the load throws. The part
    // after StreamingAssets is joined with backslashes, although the file was written through a
    // path with forward slashes.
    EXPECT_EQ(host->luaFilePath,
              (dir / "StreamingAssets").string() + "\\MiniGame\\Res\\minigamescript.bundle");
}

// The name of each case becomes the suffix of its test name, where googletest accepts no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, MiniGameFileTest,
                         ::testing::Values(PackageFileCase{"Present", true},
                                           PackageFileCase{"Missing", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelt::test
