/*
 * Checks what happens to scene objects and components from the call that destroys them until their
 * memory is freed. The tests watch this from three sides: lifecycle steps written to the fixture's
 * journal, a counter raised by a destructor, and references that turn null. Many of them call
 * take() after the setup, so that the steps of creation do not mix with those of destruction.
 */
#include "tests/core/CoreTestSupport.h"

namespace qelt::testing {
namespace {

using Steps = std::vector<std::string>;

// Counts its own destructor runs, so tests can tell when memory is freed.
class Tracked : public Behaviour {
    QELT_OBJECT(Tracked)
public:
    explicit Tracked(int& freed) : freed_(freed) {}
    ~Tracked() override { ++freed_; }

private:
    // The tests pass a local variable, so the object must be freed before the test body returns;
    // TearDown destroys the engine only after that.
    int& freed_;
};

class Destroying : public EngineTest {};

TEST_F(Destroying, DeferredDestroyMarksAtOnceAndFreesAtTheEndOfTheFrame) {
    int freed = 0;
    GameObject* go = GameObject::create("doomed");
    GameObject* child = GameObject::create("child", go->transform());
    go->addComponent<Recorder>(journal, "parent");
    child->addComponent<Recorder>(journal, "child");
    auto* tracked = child->addComponent<Tracked>(freed);
    Ref<GameObject> goRef(go), childRef(child);
    take();

    destroy(go);
    // The whole hierarchy is disabled first, parent before child, and only then do the onDestroy
    // calls follow in the same order.
    EXPECT_EQ(take(), (Steps{"parent.onDisable", "child.onDisable", "parent.onDestroy", "child.onDestroy"}));
    EXPECT_TRUE(goRef.isNull());
    EXPECT_TRUE(childRef.isNull());
    EXPECT_TRUE(tracked->isDestroyed()) << "the memory is still there until the frame ends";
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(GameObject::find("doomed"), nullptr);
    EXPECT_EQ(engine->sceneManager().activeScene()->rootCount(), 0u);

    // The frame frees the memory without further callbacks. start and update never ran, since the
    // objects were destroyed before their first frame.
    frame();
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(take().empty());
}

TEST_F(Destroying, ImmediateDestroyFreesBeforeReturning) {
    int freed = 0;
    GameObject* go = GameObject::create("go");
    auto* tracked = go->addComponent<Tracked>(freed);
    destroyImmediate(tracked);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(go->getComponent<Tracked>(), nullptr);
    EXPECT_EQ(go->componentCount(), 1u) << "only the transform is left";
}

TEST_F(Destroying, UsingADestroyedObjectIsACheckedError) {
    GameObject* go = GameObject::create("go");
    auto* r = go->addComponent<Recorder>(journal, "r");
    // Fetched before the destroy, because accessors such as name() throw afterwards. The raw
    // pointers can still be used below, as no frame runs and the memory stays in place.
    Transform* t = go->transform();
    destroy(go);
    EXPECT_TRUE(Object::isNull(go));
    EXPECT_THROW(go->name(), DestroyedObjectError);
    EXPECT_THROW(go->setActive(true), DestroyedObjectError);
    EXPECT_THROW(r->gameObject(), DestroyedObjectError);
    EXPECT_THROW(t->position(), DestroyedObjectError);
    EXPECT_THROW(go->addComponent<Recorder>(journal, "late"), DestroyedObjectError);
    Ref<Transform> ref(t);
    EXPECT_THROW(ref->localPosition(), DestroyedObjectError);
    destroy(go); // a second destroy does nothing
}

TEST_F(Destroying, DestroyWithADelayWaitsForGameTime) {
    GameObject* go = GameObject::create("go");
    Ref<GameObject> ref(go);
    destroy(go, 1.0);
    // Nine frames of 0.1 take the clock to about 0.9, short of the delay of 1.0; the tenth frame
    // reaches it.
    frames(9, 0.1);
    EXPECT_FALSE(ref.isNull());
    frame(0.1);
    EXPECT_TRUE(ref.isNull());
}

TEST_F(Destroying, OnDestroyRunsOnlyForBehavioursThatAwoke) {
    GameObject* go = GameObject::create("never active");
    // Must come before addComponent: on an active object the recorder would awake as it is added,
    // and onDestroy would then be due.
    go->setActive(false);
    go->addComponent<Recorder>(journal, "r");
    destroy(go);
    EXPECT_TRUE(take().empty());
}

TEST_F(Destroying, TheTransformCannotBeDestroyedAlone) {
    GameObject* go = GameObject::create("go");
    destroy(go->transform());
    EXPECT_FALSE(go->transform()->isDestroyed());
    EXPECT_TRUE(logged(LogType::Error, "Destroying the transform component is not allowed."));
}

// Destroys its own scene object in update and again from onDestroy.
class SelfDestroyer : public Behaviour {
    QELT_OBJECT(SelfDestroyer)
protected:
    // Destroys the object while one of its own methods is still running, and onDestroy then asks
    // for the same again. Neither may recurse or pull the memory away under the running call.
    void update() override { destroyImmediate(gameObject()); }
    void onDestroy() override { destroy(gameObject()); }
};

TEST_F(Destroying, AnObjectMayDestroyItselfDuringItsOwnUpdate) {
    GameObject* go = GameObject::create("go");
    go->addComponent<SelfDestroyer>();
    GameObject::create("bystander")->addComponent<Recorder>(journal, "b");
    take();
    frame();
    frame();
    // The other object gets its full steps in both frames, so a removal in the middle of the
    // update pass does not make the loop skip its neighbour.
    EXPECT_EQ(take(), (Steps{"b.start", "b.update", "b.lateUpdate", "b.update", "b.lateUpdate"}));
    EXPECT_EQ(engine->sceneManager().activeScene()->rootCount(), 1u);
}

TEST_F(Destroying, ComponentQueriesSkipDestroyedComponents) {
    GameObject* root = GameObject::create("root");
    GameObject* child = GameObject::create("child", root->transform());
    auto* a = root->addComponent<Recorder>(journal, "a");
    auto* b = child->addComponent<Recorder>(journal, "b");
    EXPECT_EQ(root->getComponentsInChildren<Recorder>(), (std::vector<Recorder*>{a, b}));
    // A deferred destroy hides the component from queries at once, without a frame in between. The
    // searches include the object they start from: the child finds `b` on itself.
    destroy(a);
    EXPECT_EQ(root->getComponent<Recorder>(), nullptr);
    EXPECT_EQ(root->getComponentInChildren<Recorder>(), b);
    EXPECT_EQ(child->getComponentInParent<Recorder>(), b);
}

} // namespace
} // namespace qelt::testing
