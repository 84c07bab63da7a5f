// Clips and state machines as bundle assets: a folder packed by qelt-pack, the bundle opened by the
// client's loader, a template's fields filled from the clips, and scripts playing them.
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"
#include "engine/assets/GameObjectTemplate.h"
#include "engine/core/Transform.h"
#include "engine/io/AssetBundle.h"
#include "lua/LuaEnv.h"
#include "src/playables/AnimClipPrefab.h"
#include "src/playables/AnimEventReceiver.h"
#include "src/playables/PlayableClip.h"
#include "src/playables/PlayableControllerAndClip.h"
#include "tests/engine/anim/AnimFixture.h"
#include "tests/support/ChildProcess.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

// The JSON names the clip "Waving"; in the bundle it is the asset "wave", the name the state machine uses.
constexpr const char* kWave = R"({"name": "Waving", "wrapMode": "Loop", "curves": [{"type": "Transform",
    "property": "m_LocalPosition.y", "keys": [[0, 0], [1, 2]]}],
    "events": [{"time": 0.5, "functionName": "PlayEffect", "stringParameter": "hand_l"}]})";
// The constant y of 5 sets this clip apart from "wave", whose y runs from 0 to 2, so a height near
// 5 would mean the wrong clip is playing.
constexpr const char* kBob = R"({"wrapMode": "Loop", "curves": [{"type": "Transform",
    "property": "m_LocalPosition.y", "keys": [[0, 5], [1, 5]]}]})";
// States name their clips by asset name, so both "wave" and "bob" have to be in the bundle for
// this to load. No test sets the "bob" parameter, so the machine stays in Wave.
constexpr const char* kHero = R"({"defaultState": "Wave", "parameters": [{"name": "bob", "type": "Bool"}],
    "states": [{"name": "Wave", "clip": "wave"}, {"name": "Bob", "clip": "bob"}],
    "transitions": [{"from": "Wave", "to": "Bob", "conditions": [{"parameter": "bob", "mode": "If"}]}]})";
// The receiver sits on Spinner beside a PlayableClip of its own, so the event is heard from
// Spinner's playback of "wave", apart from whatever the root is playing.
constexpr const char* kDancer = R"({"components": [
    {"type": "AnimClipPrefab", "fields": {"clips": [{"$asset": "wave"}, {"$asset": "bob"}]}},
    {"type": "PlayableControllerAndClip", "fields": {"TestController": {"$asset": "Hero"}, "TestClip": {"$asset": "bob"}}}],
  "children": [{"name": "Spinner", "components": [{"type": "AnimEventReceiver"},
    {"type": "PlayableClip", "fields": {"Clip": {"$asset": "wave"}}}]}]})";

// Gives each test its own temporary folder and Lua environment. Tests write source assets with
// put(), turn them into anim.ab with pack(), and then open that bundle in the running test engine.
class AnimationBundleTest : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        std::random_device seed;
        // Two random draws go into the name so that test processes running at once do not share a
        // folder.
        dir_ = fs::temp_directory_path() / ("qelt-anim-" + std::to_string(seed()) + std::to_string(seed()));
        // This creates dir_ as well. The bundle is written beside "content", not inside it, so a
        // second pack() does not find the first one's output among its sources.
        fs::create_directories(dir_ / "content");
    }
    void TearDown() override {
        // The Lua state holds references to engine objects, so it goes before the engine stops.
        // Left to the member's destructor, it would outlive the engine, as the fixture is
        // destroyed after TearDown.
        lua.reset();
        std::error_code ignored;
        // The error_code overload does not throw on a file system error, so a folder that cannot
        // be removed does not fail the test.
        fs::remove_all(dir_, ignored);
        AnimFixture::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // pack() starts its process. Writing a name again replaces the old content.
    void put(const std::string& name, const char* text) { std::ofstream(dir_ / "content" / name) << text; }
    testing::ChildProcess::Result pack() {
        return testing::ChildProcess::run(
            {QELT_PACK_EXE, "bundle", (dir_ / "anim.ab").string(), (dir_ / "content").string()});
    }

    fs::path dir_;
    std::unique_ptr<lua::LuaEnv> lua = std::make_unique<lua::LuaEnv>();
};

TEST_F(AnimationBundleTest, PackedClipsAndStateMachinesFillTemplatesAndPlayFromScripts) {
    put("wave.anim", kWave);
    put("bob.anim", kBob);
    put("Hero.controller", kHero);
    put("Dancer.prefab", kDancer);
    auto packed = pack();
    ASSERT_EQ(packed.status, 0) << packed.out;

    std::string error;
    auto bundle = AssetBundle::loadFromFile(dir_ / "anim.ab", &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->kindOf("wave"), AssetKind::Clip);
    EXPECT_EQ(bundle->kindOf("Hero"), AssetKind::Controller);
    auto dancer = bundle->loadAsset<GameObjectTemplate>("Dancer");
    ASSERT_TRUE(dancer) << bundle->lastError();
    EXPECT_EQ(bundle->loadAllAssets<AnimationClip>().size(), 2u);
    // Scripts unload bundles as soon as their objects are taken; the instance keeps what it refers to.
    bundle->unload(false);
    GameObject* go = dancer->instantiate();
    ASSERT_TRUE(go) << dancer->lastError();
    EXPECT_EQ(dancer->lastError(), "");

    auto* holder = go->getComponent<AnimClipPrefab>();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->clips.size(), 2u);
    EXPECT_EQ(holder->clips[0]->name(), "wave");
    EXPECT_TRUE(holder->clips[0]->isLooping());
    auto* switcher = go->getComponent<PlayableControllerAndClip>();
    ASSERT_TRUE(switcher && switcher->TestController && switcher->TestClip);
    EXPECT_EQ(switcher->TestController->states().size(), 2u);
    EXPECT_EQ(switcher->TestController->states()[0].clip, holder->clips[0]);  // one clip object for both
    GameObject* spinner = go->transform()->find("Spinner")->gameObject();

    // The components are passed as Behaviour pointers, yet the script uses members of the derived
    // classes, such as clips and PlayClip.
    lua->set("switcher", static_cast<Behaviour*>(switcher));
    lua->set("holder", static_cast<Behaviour*>(holder));
    lua->set("receiver", static_cast<Behaviour*>(spinner->getComponent<AnimEventReceiver>()));
    // The handler is set before any frame runs, so the event at 0.5 s cannot be missed.
    // PlayController comes last, which leaves the state machine as the active input.
    lua->doString(R"(
        bones = ""
        receiver.OnPlayEffect = function(bone) bones = bones .. bone .. ";" end
        local wave = holder.clips[0] -- arrays keep their zero-based indices
        firstKey = AnimationCurve.Linear(0, 0, 1, 2):Evaluate(0.25)
        switcher:PlayClip(wave)
        switcher:PlayController(switcher.TestController)
        playing = switcher.Playables
    )");
    EXPECT_NEAR(lua->get<float>("firstKey").value_or(-1), 0.5f, 1e-6);
    EXPECT_EQ(lua->get<std::string>("playing"), "{0,wave}{1,Hero}");
    frames(3, 0.25);  // the state machine plays "wave": y = 2 * 0.75
    EXPECT_NEAR(go->transform()->localPosition().y, 1.5f, 1e-4);
    EXPECT_NEAR(spinner->transform()->localPosition().y, 1.5f, 1e-4);
    // Three frames of 0.25 s take the clip to 0.75, past the event at 0.5 once and short of the
    // next loop.
    EXPECT_EQ(lua->get<std::string>("bones"), "hand_l;");
    lua->doString("switcher:PlayName('wave')");
    frame(0.25);  // the clip node kept its own time while it was disconnected
    // The clip node starts from 0, so y = 2 * 0.25. Had it run on with the state machine it would
    // be at 1.0, where the loop wraps y to 0.
    EXPECT_NEAR(go->transform()->localPosition().y, 0.5f, 1e-4);
}

TEST_F(AnimationBundleTest, PackingRefusesAClipTheClientCouldNotRead) {
    put("wave.anim", R"({"curves": [{"property": "m_LocalPosition.x"}]})");
    auto packed = pack();
    EXPECT_NE(packed.status, 0);
    EXPECT_NE(packed.err.find("wave.anim: not a clip: a curve needs its keys"), std::string::npos)
        << packed.err;
    EXPECT_FALSE(fs::exists(dir_ / "anim.ab"));

    // A state machine naming a clip the bundle lacks is named when taken, not played half-built.
    put("wave.anim", kWave);
    // No bob.anim is written here. Packing still succeeds, and the missing reference shows only
    // when Hero is loaded.
    put("Hero.controller", kHero);
    packed = pack();
    ASSERT_EQ(packed.status, 0) << packed.out;
    auto bundle = AssetBundle::loadFromFile(dir_ / "anim.ab");
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->loadAsset("Hero"));
    EXPECT_NE(bundle->lastError().find("refers to missing asset bob"), std::string::npos)
        << bundle->lastError();
}

}  // namespace
}  // namespace qelt::test
