/*
 * Checks time-driven changes to panels and materials by stepping frames of known length and
 * comparing values with hand-computed ones. The panel cases fill one animation with actions, start
 * it through the helper and follow scale, colour, position, rotation and activation, including
 * stops, restarts and jumps to a time. A smaller case covers argument access and reordering of
 * actions. The last one fades a tree's shared materials, where Init has to come before SetData and
 * Update, and Dispose puts the original shaders back.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "engine/core/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "src/ui/UIAnimationHelper.h"

namespace qelt::testing {
namespace {

class PanelAnimationTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        panel = element("panel", nullptr, {0, 0}, {200, 200});
        helper = panel->gameObject()->addComponent<UIAnimationHelper>();
        helper->AddPlayable();
        // The pointer is shared with the helper's list, so actions added through info later are
        // the ones the helper plays.
        info = helper->playable_list[0];
        info->name = "open";
        info->last_time = 1.0f;
        // The game is paused: the panel runs on real time all the same.
        Time::current().setTimeScale(0.0);
    }
    // Adds an action and returns shared ownership of it, so a test can still adjust it, for
    // example by giving it a curve. The length is a duration: start 0.2 and length 0.5 end at 0.7.
    // For scale, position and rotation the first three arguments are the begin value and the last
    // three the end value; the colour action uses the first as begin alpha and the second as end
    // alpha.
    std::shared_ptr<UIAction> action(int type, float start, float length, std::array<float, 6> args,
                                     GameObject* go = nullptr) {
        auto& a = info->action_list[static_cast<std::size_t>(info->AddAction(type))];
        a->bind_obj = go ? go : panel->gameObject();
        a->start_time = start;
        a->last_time = length;
        // SetFArg counts from 1 while the array counts from 0.
        for (int i = 0; i < 6; ++i) a->SetFArg(i + 1, args[static_cast<std::size_t>(i)]);
        return a;
    }
    float scaleX() const { return panel->transform()->localScale().x; }

    Image* panel = nullptr;
    UIAnimationHelper* helper = nullptr;
    std::shared_ptr<UIAnimationInfo> info;
};

TEST_F(PanelAnimationTest, PosesFollowRealTimeAndTheCallbackRunsAfterTheEnd) {
    action(1, 0.2f, 0.5f, {1, 1, 1, 3, 3, 3});
    action(3, 0.0f, 1.0f, {0, 1, 0, 0, 0, 0});
    int done = 0;
    // A scale no action produces, so the check below can pass only if StartPlay itself writes the
    // begin value, although the action starts at 0.2.
    panel->transform()->setLocalScale(Vector3(9, 9, 9));
    helper->StartPlay([&done] { ++done; });
    EXPECT_FLOAT_EQ(scaleX(), 1.0f) << "the start pose is set at once";
    EXPECT_FLOAT_EQ(panel->color().a, 0.0f);
    struct Pose {
        double dt;
        float scale;
        float alpha;
    };
    // The steps add up to 0.1, 0.45, 0.65, 0.7 and 0.95 seconds. At 0.45 the scale action is (0.45
    // - 0.2) / 0.5 = 0.5 through, so the scale is 1 + 2 * 0.5 = 2. Alpha runs from 0 to 1 over one
    // second and equals the time.
    const Pose poses[] = {
        {0.1, 1.0f, 0.1f}, {0.35, 2.0f, 0.45f}, {0.2, 2.8f, 0.65f}, {0.05, 3.0f, 0.7f}, {0.25, 3.0f, 0.95f}};
    for (const Pose& p : poses) {
        frame(p.dt);
        EXPECT_NEAR(scaleX(), p.scale, 1e-4f) << helper->playTimer();
        EXPECT_NEAR(panel->color().a, p.alpha, 1e-4f) << helper->playTimer();
    }
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(helper->isPlaying());
    // Takes the clock to 1.05, past the length of 1.0.
    frame(0.1);
    EXPECT_EQ(done, 1) << "the first frame after the length";
    EXPECT_FLOAT_EQ(panel->color().a, 1.0f) << "end states are applied at the end";
    EXPECT_FALSE(helper->isPlaying());
}

TEST_F(PanelAnimationTest, ZeroLengthSharedTargetsCurvesAndActivation) {
    Image* child = element("child", panel->transform(), {0, 0}, {10, 10});
    auto jump = action(0, 0.3f, 0.0f, {0, 0, 0, 50, 60, 0}, child->gameObject());
    auto first = action(1, 0.0f, 0.5f, {1, 1, 1, 2, 2, 2});
    auto second = action(1, 0.5f, 0.5f, {4, 4, 4, 5, 5, 5});
    auto eased = action(6, 0.0f, 1.0f, {0, 0, 0, 0, 0, 90}, child->gameObject());
    // A curve fixed at 0 holds the rotation at its begin value for as long as the action runs.
    eased->curve = std::make_shared<AnimationCurve>(AnimationCurve::constant(0, 1, 0));
    auto hide = action(2, 0.0f, 0.5f, {1, 0, 0, 0, 0, 0}, child->gameObject());
    helper->StartPlay(nullptr);
    EXPECT_FLOAT_EQ(scaleX(), 1.0f) << "only the first of two scale actions sets its start at once";
    // -1 marks an action that has not been executed yet.
    EXPECT_EQ(second->last_exec_time, -1.0f);
    frame(0.25);
    EXPECT_EQ(child->rectTransform()->anchoredPosition(), Vector2(0, 0));
    EXPECT_NEAR(child->transform()->localEulerAngles().z, 0.0f, 1e-3f) << "the curve holds the factor at 0";
    // Brings the time to 0.3, the start of the jump.
    frame(0.05);
    EXPECT_EQ(child->rectTransform()->anchoredPosition(), Vector2(50, 60))
        << "a zero-length action ends at its start time";
    frame(0.25);
    // At 0.55 the second action is 0.05 / 0.5 = 0.1 through, so the scale is 4 + 0.1 = 4.1. The
    // first action has ended and must not write its 2 over this.
    EXPECT_NEAR(scaleX(), 4.1f, 1e-4f) << "the second starts from its own begin value (4) on its first step";
    EXPECT_FALSE(child->gameObject()->activeSelf());
    helper->StopToEnd();
    // Both scale actions share the panel, and the later one decides the final value: 5, not 2.
    EXPECT_NEAR(scaleX(), 5.0f, 1e-4f);
    // The end value is applied in full although the curve stayed at 0 and the child is inactive.
    EXPECT_NEAR(child->transform()->localEulerAngles().z, 90.0f, 1e-3f);
}

TEST_F(PanelAnimationTest, MissingNamesStopPlayAndPoseAtATime) {
    action(1, 0.0f, 0.5f, {1, 1, 1, 2, 2, 2});
    int done = 0;
    helper->StartPlayWithName("close", [&done] { ++done; });
    EXPECT_EQ(done, 1) << "no such animation: the callback runs at once";
    EXPECT_TRUE(logged(LogType::Error, "ui_animation no action: close"));

    helper->StartPlayWithName("open", [&done] { ++done; });
    frame(0.25);
    helper->StopPlay();
    frames(40);
    // Stopped at 0.25 of a 0.5 second action, halfway from 1 to 2.
    EXPECT_NEAR(scaleX(), 1.5f, 1e-4f) << "StopPlay leaves the pose where it is";
    EXPECT_EQ(done, 1);
    helper->StartPlay([&done] { ++done; });
    // Replaces the run started just above, whose callback would otherwise raise the counter to 2.
    helper->StartPlay(nullptr);
    EXPECT_EQ(done, 1) << "a restart drops the running callback";

    helper->PlayToTime("open", 0.1f);
    EXPECT_FALSE(helper->isPlaying());
    // 0.1 / 0.5 = 0.2 of the way from 1 to 2. The pose is set without starting playback.
    EXPECT_NEAR(scaleX(), 1.2f, 1e-4f);
    helper->PlayToTime("open", 7.0f);
    EXPECT_NEAR(scaleX(), 2.0f, 1e-4f) << "past the length every action is at its end";

    helper->CopyPlayable(0);
    ASSERT_EQ(helper->playable_list.size(), 2u);
    EXPECT_EQ(helper->playable_list[1]->name, "open_clone");
    // Compares the action pointers: a shared action would let an edit of the clone change the
    // original.
    EXPECT_NE(helper->playable_list[1]->action_list[0], info->action_list[0]) << "a deep copy";
    EXPECT_EQ(helper->RemovePlayable(0), 0);
    // With no animation left, StartPlay still runs the callback at once, so a caller waiting for
    // the end is not stuck.
    helper->playable_list.clear();
    helper->StartPlay([&done] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(logged(LogType::Error, "ui_animation no any action"));
}

TEST(UIActionTest, ArgumentIndexesAndEditing) {
    TestEngine te;
    UIAction a;
    a.SetFArg(6, 2.5f);
    EXPECT_FLOAT_EQ(a.f_arg6, 2.5f);
    // An index outside the float arguments yields 0 and logs an error instead of failing.
    EXPECT_FLOAT_EQ(a.GetFArg(7), 0.0f);
    EXPECT_TRUE(te.logged(LogType::Error, "getfarg err:7"));
    a.SetSArg(14, "x");
    EXPECT_EQ(a.GetSArg(14), "x");
    // String arguments have their own index range: 14 is valid, while 10 returns the text "err"
    // and logs.
    EXPECT_EQ(a.GetSArg(10), "err");
    EXPECT_TRUE(te.logged(LogType::Error, "getsarg err:10"));
    UIAnimationInfo info;
    info.AddAction(0);
    info.AddAction(1);
    info.AddAction(2);
    EXPECT_EQ(info.UpAction(0), 0);
    // Types 0, 1, 2 become 0, 2, 1, and the return value is the moved action's new index. The
    // first entry cannot go higher and stays at 0.
    EXPECT_EQ(info.UpAction(2), 1);
    EXPECT_EQ(info.action_list[1]->action_type, 2);
    EXPECT_EQ(info.DownAction(2), 0);
    EXPECT_EQ(info.DownAction(0), 1);
    EXPECT_EQ(info.action_list[0]->action_type, 2);
    EXPECT_EQ(info.RemoveAction(0), 1);
}

}  // namespace
}  // namespace qelt::testing

#include "engine/render/BuiltinShaders.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "src/ui/TweenAlpha.h"

namespace qelt::testing {
namespace {

TEST(TweenAlphaTest, FadesSharedMaterialsOnFrameTimeAndSwapsToTheBlendShaders) {
    TestEngine te;
    // The four shaders borrow one source because the swap is checked by name alone. They are
    // created before the materials look them up and before Init needs the blend variants.
    const char* source = builtinShaderSource("Qelt/Unlit");
    for (const char* name : {"KX2/Scene/Standard", "Hidden/KX2/Scene/StandardBlend", "KX2/Scene/Cutout",
                             "Hidden/KX2/Scene/CutoutBlend"})
        ASSERT_NE(Shader::create(name, source), nullptr) << name;
    auto standard = std::make_shared<Material>(Shader::find("KX2/Scene/Standard"));
    auto cutout = std::make_shared<Material>(Shader::find("KX2/Scene/Cutout"));
    auto other = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
    GameObject* root = GameObject::create("tree");
    // The standard material is used by both renderers, so meeting it twice must not swap its
    // shader wrongly or fade it at double speed.
    root->addComponent<MeshRenderer>()->setSharedMaterials({standard, other});
    GameObject::create("leaf", root->transform())
        ->addComponent<MeshRenderer>()
        ->setSharedMaterials({cutout, standard});
    TweenAlpha tween;
    tween.Init(root);
    EXPECT_EQ(standard->shader()->name(), "Hidden/KX2/Scene/StandardBlend");
    EXPECT_EQ(cutout->shader()->name(), "Hidden/KX2/Scene/CutoutBlend");
    EXPECT_EQ(other->shader()->name(), "Qelt/Unlit");
    tween.SetData(2.0f, 0.0f);
    std::vector<bool> finished;
    // Each step lowers alpha by 2 * 0.125 = 0.25, so it goes 0.75, 0.5, 0.25, 0. These values are
    // exact in binary, so the fourth step lands on the target.
    te.frameStep = 0.125;
    for (int i = 0; i < 4; ++i) {
        te.frame();
        // Update follows the frame so that it uses that frame's time step.
        finished.push_back(tween.Update());
    }
    EXPECT_EQ(finished, (std::vector<bool>{false, false, false, true}))
        << "0.5 s at speed 2 reaches 0 on that frame";
    EXPECT_FLOAT_EQ(standard->color().a, 0.0f);
    // A material whose shader has no swap is faded all the same.
    EXPECT_FLOAT_EQ(other->color().a, 0.0f);
    EXPECT_TRUE(tween.Update()) << "at the target it stays finished";
    tween.Dispose();
    EXPECT_EQ(standard->shader()->name(), "KX2/Scene/Standard");
    EXPECT_EQ(cutout->shader()->name(), "KX2/Scene/Cutout");
}

}  // namespace
}  // namespace qelt::testing
