/*
 * Drives animation clips in two ways: from Lua, where a script builds a playable graph through
 * proxy objects, and from components that set up their own playables. Where a pose is checked, the
 * clips move the object's local x, so after a frame step x shows both which clip is playing and
 * how far it has got. Time moves only through the fixture's frame calls, so state set between two
 * calls shows up in the pose at the next one. The last tests cover a speed that is held by a
 * component and clip events that end in a script callback.
 */
#include <memory>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "lua/LuaEnv.h"
#include "src/playables/AnimEventReceiver.h"
#include "src/playables/AnimatorSpeed.h"
#include "src/playables/PlayableClip.h"
#include "src/playables/PlayableControllerAndClip.h"
#include "tests/engine/anim/AnimFixture.h"

namespace qelt::test {
namespace {

class PlayablesTest : public AnimFixture {
protected:
    // The Lua environment must go first, because its globals hold engine objects and playables.
    // Left to the member's own destructor, it would outlive the base class's teardown.
    void TearDown() override {
        lua.reset();
        AnimFixture::TearDown();
    }
    std::unique_ptr<lua::LuaEnv> lua = std::make_unique<lua::LuaEnv>();
};

TEST_F(PlayablesTest, ScriptsBuildAndDriveAMixerThroughTheProxies) {
    GameObject* go = GameObject::create("Hero");
    lua->set("animator", static_cast<Behaviour*>(go->addComponent<Animator>()));
    lua->set("walkText", std::string(R"({"name": "walk", "wrapMode": "Loop", "curves": [{"type": "Transform",
        "property": "m_LocalPosition.x", "keys": [[0, 0], [1, 2]]}]})"));
    lua->set("runText", std::string(R"({"name": "run", "wrapMode": "Loop", "curves": [{"type": "Transform",
        "property": "m_LocalPosition.x", "keys": [[0, 10], [1, 10]]}]})"));
    // The mixer starts with one input, and AddInputClip appends run as input 1 with weight 0, so
    // the count becomes 2. switch addresses walk by its proxy and run by its input index, which
    // exercises both ways to set a weight.
    lua->doString(R"(
        graph = PlayableGraph.Create("hero")
        walk, run = AnimationClipPlayableProxy(), AnimationClipPlayableProxy()
        fresh = walk:IsNull()
        walk:Create(graph, AnimationClip.FromJson(walkText))
        run:Create(graph, AnimationClip.FromJson(runText))
        mixer = AnimationMixerPlayableProxy()
        mixer:Create(graph, 1, false)
        mixer:ConnectInputClipProxy(0, walk, 0, 1.0)
        mixer:AddInputClip(run:GetPlayable(), 0, 0.0)
        out = AnimationPlayableOutputProxy()
        out:Create(graph, "Animation", animator)
        out:SetSourcePlayableMix(mixer)
        sameSource = out:GetSourcePlayable():Equals(mixer:GetPlayable())
        graph:Play()
        function switch(toRun)
            mixer:SetInputWeightClipProxy(walk, toRun and 0 or 1)
            mixer:SetInputWeight(1, toRun and 1 or 0)
        end
    )");
    EXPECT_TRUE(lua->get<bool>("fresh"));
    EXPECT_TRUE(lua->get<bool>("sameSource"));
    EXPECT_EQ(lua->evaluate<int>("return mixer:GetInputCount()"), 2);
    EXPECT_TRUE(lua->evaluate<bool>("return mixer:GetInput(0):Equals(walk:GetPlayable())"));
    // Walk has weight 1 and goes from 0 to 2 in one second, so 0.25 s gives x = 0.5. After the
    // switch only run counts, and its curve stays at 10 whatever the time.
    frame(0.25);
    EXPECT_NEAR(go->transform()->localPosition().x, 0.5f, 1e-4);
    lua->doString("switch(true)");
    frame(0.25);
    EXPECT_NEAR(go->transform()->localPosition().x, 10.0f, 1e-4);
    lua->doString("walk:Destroy()");
    // IsNull tells a proxy that was never created from one that was: it was true before Create and
    // stays false after Destroy, while IsValid turns false.
    EXPECT_FALSE(lua->evaluate<bool>("return walk:IsValid()"));
    EXPECT_FALSE(lua->evaluate<bool>("return walk:IsNull()"));
    // A destroyed node gives the engine's invalid-handle error to the script.
    EXPECT_THROW(lua->doString("walk:GetTime()"), std::exception);
}

TEST_F(PlayablesTest, PlayableClipResumesWhereItStoppedUnlessReset) {
    GameObject* go = GameObject::create("Fan");
    // The object is inactive while the fields are filled in, so that the first enable already sees
    // the clip and the reset setting.
    go->setActive(false);
    auto* player = go->addComponent<PlayableClip>();
    player->Clip = slide("spin", 0, 4, 2);
    player->ResetTimeOnEnable = false;
    go->setActive(true);
    EXPECT_NE(go->getComponent<Animator>(), nullptr);
    // Three steps of 0.25 s leave the clip at 0.75 s, which is kept across the disable. One more
    // step reaches 1.0 s, halfway through a 2 s slide from 0 to 4, hence x = 2.
    frames(3, 0.25);
    go->setActive(false);
    EXPECT_NEAR(player->lastTime(), 0.75, 1e-9);
    go->setActive(true);
    EXPECT_NEAR(player->clipPlayable().GetTime(), 0.75, 1e-9);
    frame(0.25);
    EXPECT_NEAR(go->transform()->localPosition().x, 2.0f, 1e-4);
    player->ResetTimeOnEnable = true;
    go->setActive(false);
    go->setActive(true);
    EXPECT_NEAR(player->clipPlayable().GetTime(), 0.0, 1e-9);
    // Three enables must still leave a single live graph; a higher count means that a disable or
    // enable leaks one.
    EXPECT_EQ(AnimationSystem::current().liveGraphCount(), 1u);
}

TEST_F(PlayablesTest, ControllerAndClipSwitchesByNameAndIndexAndReusesFreedPorts) {
    GameObject* go = GameObject::create("Hero");
    auto* pc = go->addComponent<PlayableControllerAndClip>();
    // Each clip holds one constant x (A is 1, B is 2 and so on), so the position names the clip
    // that is playing.
    auto a = slide("A", 1, 1), b = slide("B", 2, 2), c = slide("C", 3, 3), d = slide("D", 4, 4);
    pc->PlayClip(a);
    pc->PlayClip(a);  // the second call changes nothing
    EXPECT_EQ(pc->mixer().GetInputCount(), 1);
    pc->PlayClip(b);
    pc->PlayClip(c);
    EXPECT_EQ(pc->Playables, "{0,A}{1,B}{2,C}");
    EXPECT_EQ(pc->NowPlayable, "2");
    frame(0.1);
    EXPECT_NEAR(go->transform()->localPosition().x, 3.0f, 1e-4);
    EXPECT_TRUE(pc->PlayName("A"));
    frame(0.1);
    EXPECT_NEAR(go->transform()->localPosition().x, 1.0f, 1e-4);
    EXPECT_FALSE(pc->PlayName("Z"));
    EXPECT_TRUE(pc->PlayIndex(2));
    EXPECT_FALSE(pc->mixer().GetInput(0).IsValid());  // only the playing input is connected
    // Removing B frees port 1 without moving C from port 2. The next new clip fills the gap, so D
    // gets index 1 and the mixer stays at three inputs.
    pc->RemovePlayable(1);
    EXPECT_EQ(pc->Playables, "{0,A}{2,C}");
    pc->PlayClip(d);
    EXPECT_EQ(pc->nowPlayIndex(), 1);
    EXPECT_EQ(pc->mixer().GetInputCount(), 3);
    EXPECT_EQ(pc->Playables, "{0,A}{1,D}{2,C}");
    pc->RemovePlayable(1);  // the playing one: refused
    EXPECT_EQ(logCount(LogType::Error, "不能移除正在播放的Playable"), 1);
    EXPECT_EQ(pc->Playables, "{0,A}{1,D}{2,C}");
    frame(0.1);
    EXPECT_NEAR(go->transform()->localPosition().x, 4.0f, 1e-4);
}

TEST_F(PlayablesTest, AnimatorSpeedPinsTheControllerSpeed) {
    GameObject* go = GameObject::create("Hero");
    auto* animator = go->addComponent<Animator>();
    auto* pin = go->addComponent<AnimatorSpeed>();
    pin->speed = 0.5f;
    frame(0.1);
    EXPECT_FLOAT_EQ(animator->speed(), 0.5f);
    // A speed set by other code lasts only until the next frame, when the component writes its own
    // value again: 3.0 is back to 0.5.
    animator->setSpeed(3.0f);
    frame(0.1);
    EXPECT_FLOAT_EQ(animator->speed(), 0.5f);
}

TEST_F(PlayablesTest, AnimationEventsReachScriptsThroughTheReceiver) {
    GameObject* go = GameObject::create("Hero");
    auto* receiver = go->addComponent<AnimEventReceiver>();
    lua->set("receiver", static_cast<Behaviour*>(receiver));
    lua->doString(R"(
        bones = ""
        receiver.OnPlayEffect = function(bone) bones = bones .. bone .. ";" end
    )");
    auto* player = go->addComponent<PlayableClip>();
    player->Clip = clip(R"({"name": "attack", "wrapMode": "Loop", "length": 1,
        "events": [{"time": 0.5, "functionName": "PlayEffect", "stringParameter": "hand_r"}]})");
    player->Init();
    // Six steps make 1.5 s of a looping 1 s clip. The event at 0.5 s is reached at 0.5 s and again
    // at 1.5 s, so the script gets hand_r twice.
    frames(6, 0.25);
    EXPECT_EQ(lua->get<std::string>("bones"), "hand_r;hand_r;");
}

}  // namespace
}  // namespace qelt::test
