/*
 * Checks how game objects and components are destroyed, at once, at the end of the frame or after
 * a delay. A deferred destroy runs the callbacks and marks the objects immediately but keeps their
 * memory until the frame ends, so the tests can look at both stages. Recorder writes the callbacks
 * to the journal, take() empties it between stages, and Tracked shows when memory goes. The
 * longest test compares sibling lists with plain vectors that are changed in step with them.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include <algorithm>
#include <random>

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
    // Refers to a local of the test body, while the engine is stopped later, in TearDown. Each
    // Tracked must therefore be freed before the body returns, or its destructor would write to a
    // dead variable.
    int& freed_;
};

// Destroys the sibling after its own object on each update.
class DestroysNext : public Behaviour {
    QELT_OBJECT(DestroysNext)
public:
    explicit DestroysNext(std::vector<std::string>& journal) : journal_(journal) {}

protected:
    void update() override {
        journal_.push_back(gameObject()->name());
        Transform* t = transform();
        Transform* p = t->parent();
        // The index is asked for on each update because earlier removals shift it. With siblings 0
        // to 5, object 0 destroys 1, so 2 moves to index 1 and finds 3 at index 2.
        const std::size_t next = t->siblingIndex() + 1;
        // The last sibling has no neighbour, and asking for a child at childCount would be out of
        // range.
        if (next < p->childCount()) destroy(p->getChild(next)->gameObject());
    }

private:
    std::vector<std::string>& journal_;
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
    // The whole subtree is disabled first, parent before child, and only then do the onDestroy
    // calls run in the same order.
    EXPECT_EQ(take(), (Steps{"parent.onDisable", "child.onDisable", "parent.onDestroy", "child.onDestroy"}));
    EXPECT_TRUE(goRef.isNull());
    EXPECT_TRUE(childRef.isNull());
    // Reading through the raw pointer is allowed only because no frame has run since the destroy.
    EXPECT_TRUE(tracked->isDestroyed()) << "the memory is still there until the frame ends";
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(GameObject::find("doomed"), nullptr);
    EXPECT_EQ(engine->sceneManager().activeScene()->rootCount(), 0u);

    frame();
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(take().empty());
}

// Siblings under a parent and under the scene keep their order through removals in any order,
// mixed with additions, moves between owners and sibling-index changes: every step is checked
// against a plain list of what should be there.
TEST_F(Destroying, SiblingsKeepTheirOrderWhateverIsDestroyedAmongThem) {
    Transform* parent = GameObject::create("parent")->transform();
    Scene* scene = engine->sceneManager().activeScene();
    std::vector<GameObject*> children, roots{parent->gameObject()};
    // The fixed seed gives the same draws on each run, so a failing step number can be reproduced.
    std::mt19937 random(11);
    int made = 0;
    auto pick = [&](std::vector<GameObject*>& list) {
        return list.begin() + static_cast<std::ptrdiff_t>(random() % list.size());
    };
    // A failed ASSERT inside a lambda returns from the lambda only, so the loop goes on after a
    // mismatch; the first reported step is the one to look at.
    auto check = [&](int step) {
        ASSERT_EQ(parent->childCount(), children.size()) << "step " << step;
        for (std::size_t i = 0; i < children.size(); ++i) {
            ASSERT_EQ(parent->getChild(i)->gameObject(), children[i]) << "step " << step << " child " << i;
            ASSERT_EQ(children[i]->transform()->siblingIndex(), i) << "step " << step;
        }
        // The roots include the parent itself, which was created first and so starts the list.
        ASSERT_EQ(scene->rootGameObjects(), roots) << "step " << step;
    };
    for (int step = 0; step < 3000; ++step) {
        const bool underParent = random() % 2 == 0;
        auto& list = underParent ? children : roots;
        const unsigned action = random() % 10;
        // Actions 0 to 3 add three objects, 4 to 7 destroy one, 8 moves one and 9 reorders.
        // Additions outweigh removals, so the lists grow over the run. A list with fewer than two
        // entries gets additions whatever was drawn, which also keeps pick from dividing by zero.
        if (action < 4 || list.size() < 2) {
            // Bursts of additions, so that the lists grow large enough for many gaps.
            for (int i = 0; i < 3; ++i)
                list.push_back(
                    GameObject::create("o" + std::to_string(made++), underParent ? parent : nullptr));
        } else if (action < 8) {
            // About a third of the victims are the second or the last entry, so removals near the
            // ends are hit often even in a long list.
            auto victim = list.size() > 1 && random() % 3 == 0
                              ? (random() % 2 ? list.begin() + 1 : list.end() - 1)
                              : pick(list);
            // Destroying the parent would take all the children with it. The skip leaves both
            // lists untouched, and also passes over this step's check and frame.
            if (*victim == parent->gameObject()) continue;
            // Odd actions free at once and even ones wait for the frame, but the sibling lists
            // must drop the object immediately in both cases.
            if (action % 2)
                destroyImmediate(*victim);
            else
                destroy(*victim);
            list.erase(victim);
        } else if (action == 8) {
            // A move to the other owner goes to its end.
            auto moved = pick(list);
            // The parent cannot become its own child.
            if (*moved == parent->gameObject()) continue;
            auto& other = underParent ? roots : children;
            (*moved)->transform()->setParent(underParent ? nullptr : parent);
            // Appending to the other vector leaves this iterator valid, so the entry can still be
            // read here and erased afterwards.
            other.push_back(*moved);
            list.erase(moved);
        } else {
            auto moved = pick(list);
            // Drawn before the erase, so it may equal the shortened length. In a list of four, 3
            // means the end once one entry is out, which is a valid insert position and the last
            // sibling index.
            const std::size_t to = random() % list.size();
            // Saved first, because the erase invalidates the iterator.
            GameObject* object = *moved;
            list.erase(moved);
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), object);
            object->transform()->setSiblingIndex(to);
        }
        // Checking only each seventh step lets several changes pile up between index queries.
        if (step % 7 == 0) check(step);
        if (step % 50 == 0) frame();  // deferred destroys are freed
    }
    check(-1);
    // Most siblings gone with no index asked for in between, then new ones added behind the rest.
    std::vector<GameObject*> doomed(children.begin(), children.end() - 20);
    // The last 20 children are left out of the doomed list, so the random run must have left at
    // least that many.
    std::shuffle(doomed.begin(), doomed.end(), random);
    for (GameObject* object : doomed) {
        destroyImmediate(object);
        children.erase(std::find(children.begin(), children.end(), object));
    }
    for (int i = 0; i < 5; ++i) children.push_back(GameObject::create("late" + std::to_string(i), parent));
    check(-2);
    // Siblings taken from the front one by one, as scripts empty a list, leave the rest in order.
    while (parent->childCount() > 1) {
        // The loop stops at one child, so there is still a first child to compare after each
        // removal.
        destroyImmediate(parent->getChild(0)->gameObject());
        children.erase(children.begin());
        ASSERT_EQ(parent->getChild(0)->gameObject(), children.front());
    }
    check(-3);
}

// Each object's update destroys the sibling after it: the frame visits what is left, in order.
TEST_F(Destroying, ObjectUpdatesDestroyingTheirSiblingsDuringTheFrameLeaveTheRestWhole) {
    Transform* parent = GameObject::create("parent")->transform();
    for (int i = 0; i < 6; ++i)
        GameObject::create(std::to_string(i), parent)->addComponent<DestroysNext>(journal);
    frame();
    // Object 0 removes 1, 2 removes 3 and 4 removes 5; a removed sibling gets no update in the
    // frame that destroyed it.
    EXPECT_EQ(take(), (Steps{"0", "2", "4"}));
    EXPECT_EQ(parent->childCount(), 3u);
    EXPECT_EQ(parent->getChild(2)->name(), "4");
}

TEST_F(Destroying, ImmediateDestroyFreesBeforeReturning) {
    int freed = 0;
    GameObject* go = GameObject::create("go");
    auto* tracked = go->addComponent<Tracked>(freed);
    // Only the component is destroyed. No frame runs before the count is read, and the object
    // itself stays usable.
    destroyImmediate(tracked);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(go->getComponent<Tracked>(), nullptr);
    EXPECT_EQ(go->componentCount(), 1u) << "only the transform is left";
}

TEST_F(Destroying, UsingADestroyedObjectIsACheckedError) {
    GameObject* go = GameObject::create("go");
    auto* r = go->addComponent<Recorder>(journal, "r");
    Transform* t = go->transform();
    // The raw pointers below stay readable because the destroy is deferred and this test runs no
    // frame. Each access then throws instead of touching freed memory.
    destroy(go);
    EXPECT_TRUE(Object::isNull(go));
    EXPECT_THROW(go->name(), DestroyedObjectError);
    EXPECT_THROW(go->setActive(true), DestroyedObjectError);
    EXPECT_THROW(r->gameObject(), DestroyedObjectError);
    EXPECT_THROW(t->position(), DestroyedObjectError);
    EXPECT_THROW(go->addComponent<Recorder>(journal, "late"), DestroyedObjectError);
    Ref<Transform> ref(t);
    EXPECT_THROW(ref->localPosition(), DestroyedObjectError);
    destroy(go);  // a second destroy does nothing
}

TEST_F(Destroying, DestroyWithADelayWaitsForGameTime) {
    GameObject* go = GameObject::create("go");
    Ref<GameObject> ref(go);
    destroy(go, 1.0);
    // Nine frames of 0.1 s make 0.9 s, short of the 1.0 s delay; the tenth completes it, and the
    // object is gone when that frame returns.
    frames(9, 0.1);
    EXPECT_FALSE(ref.isNull());
    frame(0.1);
    EXPECT_TRUE(ref.isNull());
}

TEST_F(Destroying, OnDestroyRunsOnlyForBehavioursThatAwoke) {
    GameObject* go = GameObject::create("never active");
    // Must come before addComponent, since adding to an active object would call awake at once and
    // onDestroy would then be due.
    go->setActive(false);
    go->addComponent<Recorder>(journal, "r");
    destroy(go);
    EXPECT_TRUE(take().empty());
}

TEST_F(Destroying, TheTransformCannotBeDestroyedAlone) {
    GameObject* go = GameObject::create("go");
    // The request is refused with a logged error, not an exception, and the object keeps its
    // transform.
    destroy(go->transform());
    EXPECT_FALSE(go->transform()->isDestroyed());
    EXPECT_TRUE(logged(LogType::Error, "Destroying the transform component is not allowed."));
}

// Destroys its own scene object in update and again from onDestroy.
class SelfDestroyer : public Behaviour {
    QELT_OBJECT(SelfDestroyer)
protected:
    void update() override { destroyImmediate(gameObject()); }
    // Runs while the object is already being destroyed, so this second request must not start the
    // destruction over.
    void onDestroy() override { destroy(gameObject()); }
};

TEST_F(Destroying, AnObjectMayDestroyItselfDuringItsOwnUpdate) {
    GameObject* go = GameObject::create("go");
    go->addComponent<SelfDestroyer>();
    GameObject::create("bystander")->addComponent<Recorder>(journal, "b");
    take();
    frame();
    frame();
    // The bystander starts once and is updated in both frames, so the object that vanished in
    // mid-frame did not upset the walk over the others.
    EXPECT_EQ(take(), (Steps{"b.start", "b.update", "b.lateUpdate", "b.update", "b.lateUpdate"}));
    EXPECT_EQ(engine->sceneManager().activeScene()->rootCount(), 1u);
}

TEST_F(Destroying, ComponentQueriesSkipDestroyedComponents) {
    GameObject* root = GameObject::create("root");
    GameObject* child = GameObject::create("child", root->transform());
    auto* a = root->addComponent<Recorder>(journal, "a");
    auto* b = child->addComponent<Recorder>(journal, "b");
    EXPECT_EQ(root->getComponentsInChildren<Recorder>(), (std::vector<Recorder*>{a, b}));
    // No frame follows, so the queries must skip a component that is marked but still in memory.
    destroy(a);
    EXPECT_EQ(root->getComponent<Recorder>(), nullptr);
    EXPECT_EQ(root->getComponentInChildren<Recorder>(), b);
    EXPECT_EQ(child->getComponentInParent<Recorder>(), b);
}

}  // namespace
}  // namespace qelt::testing
