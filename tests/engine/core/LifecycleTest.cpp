/*
 * Checks the order in which behaviours get their lifecycle calls and who is left out. Recorders
 * write each step to the shared journal, and take() returns what has been written since the last
 * call, so each expectation covers just the actions before it. Waking and enabling happen inside
 * the call that causes them, while start and the updates wait for frame(). Other tests change the
 * scene, throw or quit in mid-run to show that the loop keeps its order.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include <stdexcept>

namespace qelt::testing {
namespace {

using Steps = std::vector<std::string>;

class Lifecycle : public EngineTest {};

TEST_F(Lifecycle, AddingToAnActiveObjectAwakesAndEnablesAtOnceAndStartsBeforeTheFirstUpdate) {
    GameObject* go = GameObject::create("hero");
    go->addComponent<Recorder>(journal, "a")->recordFixed = true;
    EXPECT_EQ(take(), (Steps{"a.awake", "a.onEnable"}));

    // With a fixed step of 0.05 s, a frame of 0.1 s holds two fixed updates and one of 0.05 s
    // holds one. Start comes before the first of them.
    engine->time().setFixedDeltaTime(0.05);
    frame(0.1);
    EXPECT_EQ(take(), (Steps{"a.start", "a.fixedUpdate", "a.fixedUpdate", "a.update", "a.lateUpdate"}));
    frame(0.05);
    EXPECT_EQ(take(), (Steps{"a.fixedUpdate", "a.update", "a.lateUpdate"}));
}

TEST_F(Lifecycle, ActivationPropagatesToDescendantsInHierarchyOrder) {
    GameObject* root = GameObject::create("root");
    // The root is switched off before any recorder is added, so that the first activation wakes
    // the whole tree in one call.
    root->setActive(false);
    GameObject* child = GameObject::create("child", root->transform());
    GameObject* grandchild = GameObject::create("grandchild", child->transform());
    root->addComponent<Recorder>(journal, "root");
    child->addComponent<Recorder>(journal, "child");
    grandchild->addComponent<Recorder>(journal, "grand");
    EXPECT_TRUE(take().empty()) << "nothing wakes under an inactive parent";
    EXPECT_FALSE(grandchild->activeInHierarchy());
    // activeSelf is the object's own flag and stays true; activeInHierarchy also depends on the
    // parents.
    EXPECT_TRUE(grandchild->activeSelf());

    root->setActive(true);
    EXPECT_EQ(take(), (Steps{"root.awake", "root.onEnable", "child.awake", "child.onEnable", "grand.awake",
                             "grand.onEnable"}));

    child->setActive(false);
    EXPECT_EQ(take(), (Steps{"child.onDisable", "grand.onDisable"}));
    EXPECT_FALSE(grandchild->activeInHierarchy());

    child->setActive(true);
    EXPECT_EQ(take(), (Steps{"child.onEnable", "grand.onEnable"})) << "awake runs only once";

    frame();
    // The frame finishes one phase for all objects before the next: all starts, then all updates,
    // then all late updates.
    EXPECT_EQ(take(), (Steps{"root.start", "child.start", "grand.start", "root.update", "child.update",
                             "grand.update", "root.lateUpdate", "child.lateUpdate", "grand.lateUpdate"}));
    root->setActive(false);
    root->setActive(true);
    frame();
    const Steps steps = take();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "root.start"), 0) << "start runs only once";
}

TEST_F(Lifecycle, DisabledBehaviourAwakesButIsNeitherEnabledNorUpdated) {
    GameObject* go = GameObject::create("go");
    // Inactive first, so that the behaviour can be disabled before it wakes; on an active object
    // addComponent would already have enabled it.
    go->setActive(false);
    auto* r = go->addComponent<Recorder>(journal, "r");
    r->setEnabled(false);
    go->setActive(true);
    frame();
    EXPECT_EQ(take(), (Steps{"r.awake"}));
    EXPECT_FALSE(r->isActiveAndEnabled());

    r->setEnabled(true);
    frame();
    // Start was still owed from the time the behaviour was disabled, so it runs in the first frame
    // after enabling.
    EXPECT_EQ(take(), (Steps{"r.onEnable", "r.start", "r.update", "r.lateUpdate"}));
    r->setEnabled(false);
    frame();
    EXPECT_EQ(take(), (Steps{"r.onDisable"}));
}

TEST_F(Lifecycle, ReparentingUnderAnInactiveParentDisables) {
    GameObject* hidden = GameObject::create("hidden");
    hidden->setActive(false);
    GameObject* go = GameObject::create("go");
    go->addComponent<Recorder>(journal, "r");
    take();
    // The object's own flag does not change. The new parent alone makes it inactive, and moving it
    // back to the root enables it again within the call.
    go->transform()->setParent(hidden->transform());
    EXPECT_EQ(take(), (Steps{"r.onDisable"}));
    go->transform()->setParent(nullptr);
    EXPECT_EQ(take(), (Steps{"r.onEnable"}));
}

// Adds a recorder and destroys a sibling during its own update.
class Mutator : public Behaviour {
    QELT_OBJECT(Mutator)
public:
    Mutator(Steps& journal, Behaviour* victim) : journal_(journal), victim_(victim) {}

protected:
    void update() override {
        // Without this guard each frame would add one more recorder.
        if (done_) return;
        done_ = true;
        gameObject()->addComponent<Recorder>(journal_, "added");
        destroy(victim_.get());
    }

private:
    Steps& journal_;
    // A Ref and not a raw pointer, because this behaviour outlives the victim that it destroys.
    Ref<Behaviour> victim_;
    bool done_ = false;
};

TEST_F(Lifecycle, BehavioursMayAddAndDestroyOthersDuringUpdate) {
    GameObject* go = GameObject::create("go");
    go->addComponent<Recorder>(journal, "first");
    auto* victim = GameObject::create("other")->addComponent<Recorder>(journal, "victim");
    go->addComponent<Mutator>(journal, victim);
    frame();
    // Drops the first frame's steps, so that the journal shows only the frame after the change.
    take();
    frame();
    // The victim was updated before the mutator ran in the first frame, and never again;
    // the added recorder starts at the next frame.
    EXPECT_EQ(take(),
              (Steps{"added.start", "first.update", "added.update", "first.lateUpdate", "added.lateUpdate"}));
    // The three are the first recorder, the mutator and the added recorder; the victim is no
    // longer counted.
    EXPECT_EQ(engine->frameLoop().enabledBehaviourCount(), 3u);
}

class Thrower : public Behaviour {
    QELT_OBJECT(Thrower)
protected:
    void update() override { throw std::runtime_error("update failed"); }
};

TEST_F(Lifecycle, AnExceptionInAStepIsLoggedAndTheFrameGoesOn) {
    GameObject* go = GameObject::create("go");
    go->addComponent<Thrower>();
    // Added after the thrower, so its update comes later in the same frame and shows that the
    // exception did not end the phase.
    go->addComponent<Recorder>(journal, "after");
    take();
    frame();
    EXPECT_TRUE(logged(LogType::Exception, "runtime_error: update failed"));
    EXPECT_EQ(take(), (Steps{"after.start", "after.update", "after.lateUpdate"}));
}

TEST_F(Lifecycle, ApplicationPauseAndQuitReachActiveBehaviours) {
    GameObject* go = GameObject::create("go");
    go->addComponent<Recorder>(journal, "r");
    GameObject* off = GameObject::create("off");
    off->addComponent<Recorder>(journal, "off");
    // This recorder has already woken, so its silence below is due to being inactive, not to never
    // having run.
    off->setActive(false);
    std::vector<bool> pauses;
    int quitting = 0;
    engine->application().pauseChanged.add([&](bool p) { pauses.push_back(p); });
    engine->application().quitting.add([&] { ++quitting; });
    take();

    engine->application().setPaused(true);
    // Setting the same value again raises no event and calls no behaviour, which is why a single
    // pause is expected.
    engine->application().setPaused(true);
    engine->application().setPaused(false);
    EXPECT_EQ(take(), (Steps{"r.pause", "r.resume"}));
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));

    // Uses up the pending start, so that the last frame shows only the update steps and the quit.
    frame();
    take();
    // The argument is the exit code. It is kept until run() returns it at the end of this test.
    engine->application().quit(3);
    EXPECT_TRUE(engine->application().isPlaying()) << "quit ends the run after the current frame";
    frame();
    EXPECT_EQ(take(), (Steps{"r.update", "r.lateUpdate", "r.quit"}));
    EXPECT_EQ(quitting, 1);
    EXPECT_FALSE(engine->application().isPlaying());
    EXPECT_TRUE(engine->frameLoop().ended());
    frame();
    EXPECT_TRUE(take().empty()) << "no frames after the run ended";
    // The loop has already ended, so run() returns without another frame.
    EXPECT_EQ(engine->frameLoop().run(), 3);
}

TEST_F(Lifecycle, VisibilityEntryPointsReachEnabledBehaviours) {
    GameObject* go = GameObject::create("mesh");
    auto* r = go->addComponent<Recorder>(journal, "r");
    GameObject* camera = GameObject::create("Main Camera");
    take();
    go->notifyBecameVisible();
    // The transform stands in for a camera component. The expected step shows that a component's
    // name is that of its object.
    go->notifyWillRenderObject(camera->transform());
    go->notifyBecameInvisible();
    EXPECT_EQ(take(), (Steps{"r.visible", "r.willRender:Main Camera", "r.invisible"}));
    // Disabling writes a step of its own, so the journal is emptied before checking that the
    // notification is not delivered.
    r->setEnabled(false);
    take();
    go->notifyBecameVisible();
    EXPECT_TRUE(take().empty());
    r->setEnabled(true);
    take();
    go->notifyWillRenderObject(camera->transform());
    EXPECT_EQ(take(), (Steps{"r.willRender:Main Camera"}));
}

}  // namespace
}  // namespace qelt::testing
