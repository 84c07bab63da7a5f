#include <cmath>
#include <functional>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/AvatarMask.h"
#include "engine/anim/NotificationReceiver.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "tests/engine/anim/AnimFixture.h"

namespace qelt::test {
namespace {

// Collects the events that clips deliver by method name.
class EventProbe : public Behaviour {
    QELT_OBJECT(EventProbe)
public:
    std::vector<std::string> heard;
    void Step(const std::string& text) { heard.push_back("Step:" + text); }
    void Land() { heard.push_back("Land"); }
    void Record(const std::shared_ptr<AnimationEvent>& e) {
        heard.push_back("Record:" + std::to_string(e->intParameter));
    }
};

QELT_REFLECT(EventProbe) {
    cls.base<Behaviour>();
    cls.method("Step", &EventProbe::Step);
    cls.method("Land", &EventProbe::Land);
    cls.method("Record", &EventProbe::Record);
}

// Runs a function when it is enabled, as components that build their graphs in onEnable do.
class EnableHook : public Behaviour {
    QELT_OBJECT(EnableHook)
public:
    std::function<void()> onEnabled;

protected:
    void onEnable() override {
        if (onEnabled) onEnabled();
    }
};

QELT_REFLECT(EnableHook) {
    cls.base<Behaviour>();
}

class AnimationGraphTest : public AnimFixture {
protected:
    void SetUp() override {
        AnimFixture::SetUp();
        go = GameObject::create("Hero");
        animator = go->addComponent<Animator>();
    }
    // One clip node on a playing graph driving the animator.
    PlayableHandle play(const std::shared_ptr<AnimationClip>& c) {
        graph = PlayableGraph::Create("g");
        PlayableHandle node = graph.CreateClipPlayable(c);
        graph.CreateAnimationOutput("out", animator).SetSourcePlayable(node);
        graph.Play();
        return node;
    }
    float x() const { return go->transform()->localPosition().x; }
    // Makes `child` a child of a new "Switcher" whose playing graph sets the child's m_IsActive by
    // `keys`, and then the fixture's graph: x = t through a one-input mixer, later in the pass.
    void switchedThenSliding(GameObject* child, const std::string& keys) {
        auto* switcher = GameObject::create("Switcher")->addComponent<Animator>();
        child->transform()->setParent(switcher->transform(), false);
        const std::string text = R"({"wrapMode": "Once", "curves": [{"path": ")" + child->name() +
                                 R"(", "type": "GameObject", "property": "m_IsActive", "keys": )" + keys +
                                 "}]}";
        PlayableGraph first = PlayableGraph::Create("first");
        first.CreateAnimationOutput("out", switcher).SetSourcePlayable(first.CreateClipPlayable(clip(text)));
        first.Play();
        graph = PlayableGraph::Create("second");
        PlayableHandle mixer = graph.CreateMixerPlayable(1, false);
        mixer.ConnectInput(0, graph.CreateClipPlayable(slide("b", 0, 10, 10)), 0, 1.0f);
        graph.CreateAnimationOutput("out", animator).SetSourcePlayable(mixer);
        graph.Play();
    }

    GameObject* go = nullptr;
    Animator* animator = nullptr;
    PlayableGraph graph;
};

TEST_F(AnimationGraphTest, PosesFollowTheCurvesAndTheWrapMode) {
    struct Case {
        const char* wrap;
        double elapsed;
        float x;
    };
    // x = 2t on [0, 1]; a smooth key pair (Hermite with flat ends) is checked against its formula.
    for (const Case& c : {Case{"Loop", 0.25, 0.5f}, Case{"Loop", 1.25, 0.5f}, Case{"Once", 1.5, 2.0f},
                          Case{"PingPong", 1.25, 1.5f}}) {
        SCOPED_TRACE(c.wrap);
        PlayableHandle node = play(slide("s", 0, 2, 1, c.wrap));
        frame(c.elapsed);
        EXPECT_NEAR(x(), c.x, 1e-4);
        EXPECT_NEAR(node.GetTime(), c.elapsed, 1e-9);
        graph.Destroy();
    }
    auto smooth = clip(R"({"curves": [{"type": "Transform", "property": "m_LocalScale.y",
                           "keys": [[0, 1, 0, 0], [2, 3, 0, 0]]}]})");
    play(smooth);
    frame(0.5);
    const float t = 0.25f;  // h00*1 + h01*3 at t = 0.5 / 2
    EXPECT_NEAR(go->transform()->localScale().y,
                (2 * t * t * t - 3 * t * t + 1) + 3 * (-2 * t * t * t + 3 * t * t), 1e-4);
}

TEST_F(AnimationGraphTest, MixerWeightsBlendTwoClips) {
    graph = PlayableGraph::Create("g");
    PlayableHandle mixer = graph.CreateMixerPlayable(2, false);
    mixer.ConnectInput(0, graph.CreateClipPlayable(slide("a", 0, 4)), 0, 0.25f);
    mixer.ConnectInput(1, graph.CreateClipPlayable(slide("b", 10, 10)), 0, 0.75f);
    graph.CreateAnimationOutput("out", animator).SetSourcePlayable(mixer);
    graph.Play();
    frame(0.5);
    EXPECT_NEAR(x(), 0.25f * 2.0f + 0.75f * 10.0f, 1e-4);
    // A part weight leaves the rest to the pose the object had; normalised weights always add up.
    mixer.SetInputWeight(1, 0.0f);
    frame(0.25);  // t = 0.75: clip a gives 3
    EXPECT_NEAR(x(), 0.25f * 3.0f, 1e-4);
    PlayableHandle normalised = graph.CreateMixerPlayable(0, true);
    normalised.AddInput(graph.CreateClipPlayable(slide("c", 2, 2)), 0, 1.0f);
    normalised.AddInput(graph.CreateClipPlayable(slide("d", 4, 4)), 0, 3.0f);
    graph.GetOutput(0).SetSourcePlayable(normalised);
    frame(0.1);
    EXPECT_NEAR(x(), 0.25f * 2 + 0.75f * 4, 1e-4);
}

// A clip moving all three axes is written as a whole position: blended at full weight, and topped
// up from the pose the object had where the weights fall short.
TEST_F(AnimationGraphTest, AWholePositionBlendsAndIsToppedUpFromThePose) {
    auto whole = [](float x, float y, float z) {
        auto axis = [](const char* a, float v) {
            return std::string(R"({"type": "Transform", "property": "m_LocalPosition.)") + a +
                   R"(", "keys": [[0, )" + std::to_string(v) + "], [1, " + std::to_string(v) + "]]}";
        };
        return clip(R"({"wrapMode": "Loop", "curves": [)" + axis("x", x) + ", " + axis("y", y) + ", " +
                    axis("z", z) + "]}");
    };
    go->transform()->setLocalPosition(Vector3(100, 200, 300));
    graph = PlayableGraph::Create("g");
    PlayableHandle mixer = graph.CreateMixerPlayable(2, false);
    mixer.ConnectInput(0, graph.CreateClipPlayable(whole(1, 2, 3)), 0, 0.25f);
    mixer.ConnectInput(1, graph.CreateClipPlayable(whole(5, 6, 7)), 0, 0.75f);
    graph.CreateAnimationOutput("out", animator).SetSourcePlayable(mixer);
    graph.Play();
    struct Case {
        float first, second;
        Vector3 expected;
    };
    // The bound pose is the one the object had when the graph was bound: (100, 200, 300).
    for (const Case& c : {Case{0.25f, 0.75f, {4, 5, 6}}, Case{0.25f, 0.25f, {51.5f, 102.0f, 152.5f}},
                          Case{1.0f, 1.0f, {3, 4, 5}}}) {
        mixer.SetInputWeight(0, c.first);
        mixer.SetInputWeight(1, c.second);
        frame(0.1);
        const Vector3 p = go->transform()->localPosition();
        EXPECT_NEAR(p.x, c.expected.x, 1e-4);
        EXPECT_NEAR(p.y, c.expected.y, 1e-4);
        EXPECT_NEAR(p.z, c.expected.z, 1e-4);
    }
}

// The pass keeps each output's evaluation order between frames; every change of the graph's shape
// or of a clip's curves must show in the very next frame.
TEST_F(AnimationGraphTest, PosesFollowChangesOfTheGraphBetweenFrames) {
    graph = PlayableGraph::Create("g");
    PlayableHandle outer = graph.CreateMixerPlayable(2, false);
    PlayableHandle inner = graph.CreateMixerPlayable(2, true);
    auto a = slide("a", 0, 4);
    PlayableHandle clipA = graph.CreateClipPlayable(a);
    inner.ConnectInput(0, clipA, 0, 1.0f);
    inner.ConnectInput(1, graph.CreateClipPlayable(slide("b", 8, 8)), 0, 3.0f);
    outer.ConnectInput(0, inner, 0, 0.5f);
    graph.CreateAnimationOutput("out", animator).SetSourcePlayable(outer);
    graph.Play();
    frame(0.5);  // a = 2, b = 8: 0.5 * (0.25 * 2 + 0.75 * 8), the rest of the weight keeps x at 0
    EXPECT_NEAR(x(), 0.5f * (0.5f + 6.0f), 1e-4);

    inner.DisconnectInput(1);  // the normalised mixer now gives clip a its whole weight
    frame(0.25);               // a = 3
    EXPECT_NEAR(x(), 0.5f * 3.0f, 1e-4);

    outer.ConnectInput(1, graph.CreateClipPlayable(slide("c", 6, 6)), 0, 0.5f);
    frame(0.25);  // a wraps to 0
    EXPECT_NEAR(x(), 0.5f * 0.0f + 0.5f * 6.0f, 1e-4);

    a->setCurve("", "Transform", "m_LocalPosition.x", AnimationCurve({{0, 10}, {1, 10}}));
    frame(0.1);
    EXPECT_NEAR(x(), 0.5f * 10.0f + 0.5f * 6.0f, 1e-4);

    clipA.Destroy();  // the inner mixer feeds nothing; what is left is half of clip c
    frame(0.1);
    EXPECT_NEAR(x(), 0.5f * 6.0f, 1e-4);
    outer.SetInputCount(1);  // and now nothing at all: x keeps its last value
    frame(0.1);
    EXPECT_NEAR(x(), 0.5f * 6.0f, 1e-4);

    // A second output over the same clip: the clip still advances once per frame.
    GameObject* other = GameObject::create("Other");
    PlayableHandle shared = graph.CreateClipPlayable(slide("d", 0, 1, 10));
    graph.GetOutput(0).SetSourcePlayable(shared);
    graph.CreateAnimationOutput("second", other->addComponent<Animator>()).SetSourcePlayable(shared);
    frame(2.0);
    EXPECT_NEAR(shared.GetTime(), 2.0, 1e-9);
    EXPECT_NEAR(x(), 0.2f, 1e-4);
    EXPECT_NEAR(other->transform()->localPosition().x, 0.2f, 1e-4);
}

// Once a graph is bound, frames run over flat copies of its weights and targets; every change made
// between frames must still show in the next one, and a change made by what a pose sets during the
// pass must not leave the rest of that pass on stale data.
TEST_F(AnimationGraphTest, PosesFollowWeightsSpeedAndActivityBetweenFrames) {
    graph = PlayableGraph::Create("g");
    PlayableHandle mixer = graph.CreateMixerPlayable(1, false);
    PlayableHandle a = graph.CreateClipPlayable(slide("a", 0, 10, 10));  // x = t
    mixer.ConnectInput(0, a, 0, 1.0f);
    PlayableOutputHandle out = graph.CreateAnimationOutput("out", animator);
    out.SetSourcePlayable(mixer);
    graph.Play();
    frames(2, 0.25);
    EXPECT_NEAR(x(), 0.5f, 1e-4);
    out.SetWeight(0.5f);  // half the pose, half the bound value 0
    frame(0.5);
    EXPECT_NEAR(x(), 0.5f, 1e-4);
    out.SetWeight(1.0f);
    mixer.SetInputWeight(a, 0.5f);
    frame(0.5);  // t = 1.5
    EXPECT_NEAR(x(), 0.75f, 1e-4);
    mixer.SetInputWeight(0, 1.0f);
    animator->setSpeed(2.0f);
    frame(0.25);  // t = 2
    EXPECT_NEAR(x(), 2.0f, 1e-4);
    animator->setEnabled(false);  // time goes on, the pose is not written
    frame(0.25);
    EXPECT_NEAR(x(), 2.0f, 1e-4);
    animator->setEnabled(true);
    frame(0.25);  // t = 3
    EXPECT_NEAR(x(), 3.0f, 1e-4);
    a.Pause();
    frame(0.25);
    EXPECT_NEAR(a.GetTime(), 3.0, 1e-9);
    a.Play();
    graph.Stop();
    frame(0.25);
    EXPECT_NEAR(a.GetTime(), 3.0, 1e-9);
    graph.Play();
    frame(0.25);
    EXPECT_NEAR(x(), 3.5f, 1e-4);
}

TEST_F(AnimationGraphTest, AGraphBuiltDuringThePassWaitsAndTheRestOfThePassStaysRight) {
    // The first graph's pose switches on an object whose component builds a graph when enabled;
    // that grows the node storage the other graphs of the same pass point into.
    GameObject* holder = GameObject::create("Holder");
    GameObject* built = nullptr;
    holder->setActive(false);
    auto* builder = holder->addComponent<EnableHook>();
    std::vector<PlayableGraph> made;
    builder->onEnabled = [&] {
        built = GameObject::create("Built");
        PlayableGraph g = PlayableGraph::Create("late");
        for (int i = 0; i < 64; ++i) g.CreateClipPlayable(slide("pad", 0, 0));
        g.CreateAnimationOutput("out", built->addComponent<Animator>())
            .SetSourcePlayable(g.CreateClipPlayable(slide("late", 0, 10, 10)));
        g.Play();
        made.push_back(g);
    };
    switchedThenSliding(holder, "[[0, 0], [1, 0], [1.5, 1]]");
    frames(2, 0.5);
    EXPECT_EQ(built, nullptr);
    EXPECT_NEAR(x(), 1.0f, 1e-4);
    frame(1.0);  // the switch turns the holder on in the first graph's pose
    ASSERT_NE(built, nullptr);
    EXPECT_NEAR(x(), 2.0f, 1e-4);
    EXPECT_NEAR(built->transform()->localPosition().x, 0.0f, 1e-4);  // it starts next frame
    frame(0.5);
    EXPECT_NEAR(x(), 2.5f, 1e-4);
    EXPECT_NEAR(built->transform()->localPosition().x, 0.5f, 1e-4);
}

// The pass keeps which targets are active instead of asking each of them every frame: a target
// switched off by a pose earlier in the same pass, or destroyed between frames, is written no more.
TEST_F(AnimationGraphTest, TargetsSwitchedOffDuringThePassOrDestroyedAreNotWritten) {
    switchedThenSliding(go, "[[0, 1], [1, 1], [1.5, 0]]");
    GameObject* other = GameObject::create("Other");
    PlayableGraph third = PlayableGraph::Create("third");
    third.CreateAnimationOutput("out", other->addComponent<Animator>())
        .SetSourcePlayable(third.CreateClipPlayable(slide("c", 0, 10, 10)));
    third.Play();
    frames(2, 0.5);
    EXPECT_NEAR(x(), 1.0f, 1e-4);
    EXPECT_NEAR(other->transform()->localPosition().x, 1.0f, 1e-4);
    frame(1.0);  // the first pose switches the hero off before the second graph's turn
    EXPECT_FALSE(go->activeInHierarchy());
    EXPECT_NEAR(x(), 1.0f, 1e-4);
    EXPECT_NEAR(other->transform()->localPosition().x, 2.0f, 1e-4);
    destroyImmediate(other);
    frames(2, 0.5);  // nothing is written to what is gone
    EXPECT_NEAR(x(), 1.0f, 1e-4);
}

TEST_F(AnimationGraphTest, NotificationsReachTheReceiversOnceAfterTheNextPass) {
    PlayableHandle node = play(slide("a", 0, 1));
    auto receiver = std::make_shared<NotificationReceiver>();
    std::vector<std::string> heard;
    receiver->OnNotify = [&](PlayableHandle, std::shared_ptr<Notification> n, Object*) {
        heard.push_back(n->id);
    };
    PlayableOutputHandle out = graph.GetOutput(0);
    out.AddNotificationReceiver(receiver);
    frames(2, 0.1);
    out.PushNotification(node, std::make_shared<Notification>("first"), nullptr);
    EXPECT_TRUE(heard.empty());
    frames(3, 0.1);
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    out.PushNotification(node, std::make_shared<Notification>("second"), nullptr);
    frame(0.1);
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
}

// A looping clip keeps the loop it is in between frames; a new length or wrap mode must show at once.
TEST_F(AnimationGraphTest, LoopingClipsFollowChangesOfTheirLengthAndWrapMode) {
    auto c = slide("s", 0, 2, 1);  // x = 2t on [0, 1]
    PlayableHandle node = play(c);
    frame(1.25);
    EXPECT_NEAR(x(), 0.5f, 1e-4);
    frame(0.25);  // t = 1.5, the same loop
    EXPECT_NEAR(x(), 1.0f, 1e-4);
    c->setLength(0.5f);  // t = 1.75 folds to 0.25 of a half-second loop
    frame(0.25);
    EXPECT_NEAR(x(), 0.5f, 1e-4);
    c->setLength(1.0f);
    c->setWrapMode(WrapMode::Once);  // t = 2.0 holds at the end
    frame(0.25);
    EXPECT_NEAR(x(), 2.0f, 1e-4);
    EXPECT_NEAR(node.GetTime(), 2.0, 1e-9);
}

TEST_F(AnimationGraphTest, LayerMasksAndAdditiveLayers) {
    Transform* arm = GameObject::create("Arm", go->transform())->transform();
    auto both = clip(R"({"curves": [
        {"type": "Transform", "property": "m_LocalPosition.x", "keys": [[0, 1], [1, 1]]},
        {"path": "Arm", "type": "Transform", "property": "m_LocalPosition.x", "keys": [[0, 1], [1, 1]]}]})");
    auto wave = clip(R"({"curves": [
        {"type": "Transform", "property": "m_LocalPosition.x", "keys": [[0, 5], [1, 5]]},
        {"path": "Arm", "type": "Transform", "property": "m_LocalPosition.x", "keys": [[0, 5], [1, 5]]}]})");
    graph = PlayableGraph::Create("g");
    PlayableHandle layers = graph.CreateLayerMixerPlayable(2);
    layers.ConnectInput(0, graph.CreateClipPlayable(both), 0, 1.0f);
    layers.ConnectInput(1, graph.CreateClipPlayable(wave), 0, 0.5f);
    auto mask = std::make_shared<AvatarMask>();
    mask->addTransformPath("Arm");
    layers.SetLayerMaskFromAvatarMask(1, mask);
    graph.CreateAnimationOutput("out", animator).SetSourcePlayable(layers);
    graph.Play();
    frame(0.1);
    EXPECT_NEAR(x(), 1.0f, 1e-4);                             // the root is outside the mask
    EXPECT_NEAR(arm->localPosition().x, 1 + 0.5f * 4, 1e-4);  // override halfway from 1 to 5
    layers.SetLayerAdditive(1, true);
    EXPECT_TRUE(layers.IsLayerAdditive(1));
    frame(0.1);
    EXPECT_NEAR(arm->localPosition().x, 1 + 0.5f * 5, 1e-4);  // adds half of 5 over the bound pose 0
}

TEST_F(AnimationGraphTest, HandlesTurnInvalidWhenTheirNodeIsDestroyed) {
    graph = PlayableGraph::Create("g");
    PlayableHandle first = graph.CreateClipPlayable(slide("a", 0, 1));
    PlayableHandle copy = first;
    EXPECT_TRUE(first.IsValid());
    first.Destroy();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_FALSE(copy.IsNull());
    PlayableHandle next = graph.CreateMixerPlayable(0, true);  // takes the freed slot
    EXPECT_EQ(next.index, first.index);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_THROW(copy.GetTime(), InvalidPlayableError);
    PlayableOutputHandle out = graph.CreateAnimationOutput("o", animator);
    graph.Destroy();
    EXPECT_FALSE(next.IsValid());
    EXPECT_FALSE(out.IsOutputValid());
    EXPECT_FALSE(graph.IsValid());
    EXPECT_THROW(graph.Play(), InvalidPlayableError);
}

TEST_F(AnimationGraphTest, StateMachineTransitionsByConditionsWithDurations) {
    auto controller = std::make_shared<AnimatorController>("Hero");
    controller->addParameter("run", AnimatorControllerParameterType::Bool);
    controller->addParameter("jump", AnimatorControllerParameterType::Trigger);
    controller->addState("Idle", slide("idle", 0, 0));
    controller->addState("Run", slide("run", 10, 10));
    controller->addState("Jump", slide("jump", 20, 20, 1, "Once"));
    int toRun = controller->addTransition("Idle", "Run", 0.5f);
    controller->addCondition(toRun, AnimatorConditionMode::If, "run", 0);
    int toJump = controller->addTransition("Any", "Jump", 0.0f);
    controller->addCondition(toJump, AnimatorConditionMode::If, "jump", 0);
    int back = controller->addTransition("Jump", "Idle", 0.0f, 1.0f);
    (void)back;
    animator->setRuntimeAnimatorController(controller);
    frame(0.1);
    EXPECT_EQ(animator->currentStateName(), "Idle");
    animator->setBool("run", true);
    frame(0.1);   // the transition starts
    frame(0.25);  // half of its 0.5 s
    EXPECT_TRUE(animator->isInTransition());
    EXPECT_NEAR(x(), 5.0f, 1e-3);
    frame(0.3);
    EXPECT_EQ(animator->currentStateName(), "Run");
    EXPECT_NEAR(x(), 10.0f, 1e-4);
    animator->setTrigger("jump");
    frame(0.1);
    EXPECT_EQ(animator->currentStateName(), "Jump");
    EXPECT_FALSE(animator->getBool("jump"));  // the trigger is used up
    animator->setBool("run", false);
    frames(12, 0.1);  // past its exit time
    EXPECT_EQ(animator->currentStateName(), "Idle");
}

TEST_F(AnimationGraphTest, EventsReachComponentsOncePerPassAlsoAcrossTheLoop) {
    auto* probe = go->addComponent<EventProbe>();
    auto c = clip(R"({"wrapMode": "Loop", "length": 1, "events": [
        {"time": 0, "functionName": "Land"},
        {"time": 0.5, "functionName": "Step", "stringParameter": "left"},
        {"time": 0.75, "functionName": "Record", "intParameter": 7}]})");
    play(c);
    frames(4, 0.25);  // t = 1.0
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"Land", "Step:left", "Record:7", "Land"}));
    probe->heard.clear();
    frame(0.3);  // 1.3
    frame(0.3);  // 1.6: step once
    frame(0.3);  // 1.9: record once
    frame(0.3);  // 2.2: across the loop point
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"Step:left", "Record:7", "Land"}));
    probe->heard.clear();
    frame(0.333);  // a frame longer than the rest of the pass still fires each event once
    frame(0.333);
    frame(0.333);  // 3.199
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"Step:left", "Record:7", "Land"}));
    c->addEvent(AnimationEvent{"Nobody", "", 0, 0, {}, 0.25f});
    frame(0.1);
    EXPECT_EQ(logCount(LogType::Warning, "AnimationEvent 'Nobody'"), 1);
}

// The pass keeps what it knows of a playing clip between frames; events added to a clip that had
// none, and the clip's destruction, must show in the next frame.
TEST_F(AnimationGraphTest, ClipsEditedOrDestroyedWhilePlayingShowInTheNextFrame) {
    auto* probe = go->addComponent<EventProbe>();
    auto c = slide("s", 0, 2, 1);  // x = 2t on [0, 1], looping
    play(c);
    frame(0.25);
    EXPECT_NEAR(x(), 0.5f, 1e-4);
    c->addEvent(AnimationEvent{"Land", "", 0, 0, {}, 0.6f});
    frame(0.25);  // 0.5
    EXPECT_TRUE(probe->heard.empty());
    frame(0.25);  // 0.75: past the new event
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"Land"}));
    EXPECT_NEAR(x(), 1.5f, 1e-4);
    c->destroyAsset();  // its curves are gone: the pose keeps its last value
    frame(0.1);
    frame(0.1);
    EXPECT_NEAR(x(), 1.5f, 1e-4);
    EXPECT_EQ(probe->heard.size(), 1u);
}

TEST_F(AnimationGraphTest, SpeedPauseDelayAndDone) {
    PlayableHandle node = play(slide("s", 0, 2, 1, "Once"));
    animator->setSpeed(2.0f);
    frame(0.25);
    EXPECT_NEAR(node.GetTime(), 0.5, 1e-9);
    node.Pause();
    frame(0.25);
    EXPECT_NEAR(node.GetTime(), 0.5, 1e-9);
    EXPECT_EQ(node.GetPlayState(), PlayState::Paused);
    node.Play();
    node.SetSpeed(0.5);
    frame(0.25);
    EXPECT_NEAR(node.GetTime(), 0.75, 1e-9);
    EXPECT_NEAR(node.GetPreviousTime(), 0.5, 1e-9);
    EXPECT_FALSE(node.IsDone());
    frame(0.25);
    EXPECT_TRUE(node.IsDone());
    EXPECT_DOUBLE_EQ(node.GetDuration(), 1.0);
    node.SetTime(0);
    node.SetDelay(0.2);
    EXPECT_TRUE(node.IsDelayed());
    frame(0.1);
    EXPECT_NEAR(node.GetTime(), 0.0, 1e-9);
}

TEST_F(AnimationGraphTest, LegacyPlayerPlaysQueuedClipsAfterTheCurrentOne) {
    auto* legacy = go->addComponent<Animation>();
    legacy->addClip(slide("wave", 0, 1, 0.5f, "Once"), "wave");
    legacy->addClip(slide("bow", 5, 5, 0.5f, "Once"), "bow");
    EXPECT_TRUE(legacy->play("wave"));
    legacy->playQueued("bow");
    frame(0.25);
    EXPECT_EQ(legacy->playingName(), "wave");
    EXPECT_NEAR(x(), 0.5f, 1e-4);
    frames(3, 0.25);
    EXPECT_EQ(legacy->playingName(), "bow");
    EXPECT_NEAR(x(), 5.0f, 1e-4);
    frames(4, 0.25);
    EXPECT_FALSE(legacy->isPlaying());
}

TEST_F(AnimationGraphTest, ClipTextRoundTripsAndBadTextIsRefused) {
    auto c = clip(R"({"name": "n", "wrapMode": "PingPong", "frameRate": 30,
        "curves": [{"path": "A/B", "type": "GameObject", "property": "m_IsActive", "keys": [[0, 1], [0.5, 0]]}],
        "events": [{"time": 0.25, "functionName": "F", "intParameter": 2}]})");
    auto again = AnimationClip::fromJson(c->toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toJson(), c->toJson());
    EXPECT_EQ(again->wrapMode(), WrapMode::PingPong);
    EXPECT_FLOAT_EQ(again->length(), 0.5f);
    for (const char* bad :
         {"[1]", R"({"curves": 3})", R"({"wrapMode": "Sideways"})", R"({"curves": [{"keys": [1]}]})", "{"}) {
        std::string error;
        EXPECT_FALSE(AnimationClip::fromJson(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace qelt::test
