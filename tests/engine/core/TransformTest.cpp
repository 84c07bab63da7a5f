/*
 * Checks the transform hierarchy: parenting, lookup by path, conversion between local and world
 * space, movement, sibling order and the changed flag. Several tests use a parent at (10, 0, 0),
 * turned 90 degrees about y and scaled by 2. That turn sends local z to world x and local x to
 * world -z, which is the key to the expected numbers. Steps within a test often build on the state
 * left by the ones before.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/Transform.h"

namespace qelt::testing {
namespace {

void expectNear(const Vector3& actual, const Vector3& expected, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class TransformTest : public EngineTest {
protected:
    // Parent at (10,0,0), turned 90 degrees about y, scaled 2.
    Transform* makeParent() {
        Transform* p = GameObject::create("parent")->transform();
        p->setPosition({10, 0, 0});
        p->setRotation(Quaternion::euler(0, 90, 0));
        p->setLocalScale({2, 2, 2});
        return p;
    }
};

TEST_F(TransformTest, ParentingKeepsTheWorldPlacementOrTheLocalValues) {
    struct Case {
        bool worldPositionStays;
        Vector3 local;
        Vector3 world;
    };
    // Keeping the world placement, the offset from the parent is (-9, 2, 3). Turned back it is
    // (-3, 2, -9), and divided by the scale it gives (-1.5, 1, -4.5). Keeping the local values,
    // (1, 2, 3) is scaled to (2, 4, 6), turned to (6, 4, -2) and moved by 10 to (16, 4, -2).
    const Case cases[] = {
        {true, {-1.5f, 1.0f, -4.5f}, {1, 2, 3}},
        {false, {1, 2, 3}, {16, 4, -2}},
    };
    for (const Case& c : cases) {
        Transform* parent = makeParent();
        Transform* child = GameObject::create("child")->transform();
        child->setPosition({1, 2, 3});
        child->setRotation(Quaternion::euler(0, 45, 0));
        child->setParent(parent, c.worldPositionStays);
        expectNear(child->localPosition(), c.local, "local");
        expectNear(child->position(), c.world, "world");
        // Either the world yaw of 45 stays, or the local 45 adds to the parent's 90.
        const float expectedYaw = c.worldPositionStays ? 45.0f : 135.0f;
        EXPECT_NEAR(child->eulerAngles().y, expectedYaw, 1e-3f);
        expectNear(child->lossyScale(), c.worldPositionStays ? Vector3{1, 1, 1} : Vector3{2, 2, 2}, "scale");
        EXPECT_EQ(child->parent(), parent);
        EXPECT_EQ(child->root(), parent);
        EXPECT_TRUE(child->isChildOf(parent));
    }
}

TEST_F(TransformTest, ParentingUnderItselfOrADescendantIsRefused) {
    Transform* a = GameObject::create("a")->transform();
    Transform* b = GameObject::create("b", a)->transform();
    EXPECT_THROW(a->setParent(b), std::invalid_argument);
    EXPECT_THROW(a->setParent(a), std::invalid_argument);
    // A refused call leaves the parent as it was.
    EXPECT_EQ(a->parent(), nullptr);
}

TEST_F(TransformTest, FindsDescendantsBySlashSeparatedPath) {
    Transform* a = GameObject::create("a")->transform();
    Transform* b = GameObject::create("b", a)->transform();
    Transform* c = GameObject::create("c", b)->transform();
    GameObject::create("c", a);
    // Transform::find still reaches b and what is below it, whereas GameObject::find at the end
    // skips them.
    b->gameObject()->setActive(false);
    struct Case {
        const char* path;
        Transform* expected;
    };
    // A path starts at the direct children: "c" gives the second child of a, not the c below b. An
    // empty path gives the transform itself.
    const Case cases[] = {{"b/c", c},       {"b", b},       {"c", a->getChild(1)},
                          {"b/x", nullptr}, {"x", nullptr}, {"", a}};
    for (const Case& k : cases) EXPECT_EQ(a->find(k.path), k.expected) << k.path;
    EXPECT_EQ(GameObject::find("/a/c"), a->getChild(1)->gameObject());
    EXPECT_EQ(GameObject::find("a/b/c"), nullptr) << "inactive objects are not found by name";
}

TEST_F(TransformTest, ConvertsPointsDirectionsAndVectors) {
    Transform* t = makeParent();
    const Vector3 v{0, 0, 1};
    // A point takes scale, rotation and position: (0, 0, 1) becomes (0, 0, 2), then (2, 0, 0),
    // then (12, 0, 0). A direction takes the rotation only, and a vector takes rotation and scale.
    expectNear(t->transformPoint(v), {12, 0, 0}, "point");
    expectNear(t->transformDirection(v), {1, 0, 0}, "direction");
    expectNear(t->transformVector(v), {2, 0, 0}, "vector");
    expectNear(t->inverseTransformPoint({12, 0, 0}), v, "inverse point");
    expectNear(t->inverseTransformDirection({1, 0, 0}), v, "inverse direction");
    expectNear(t->inverseTransformVector({2, 0, 0}), v, "inverse vector");
    expectNear(t->forward(), {1, 0, 0}, "forward");
    expectNear(t->right(), {0, 0, -1}, "right");
    expectNear(t->up(), {0, 1, 0}, "up");
    const Matrix4x4 product = t->localToWorldMatrix() * t->worldToLocalMatrix();
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_NEAR(product(r, col), r == col ? 1.0f : 0.0f, 1e-5f);
}

TEST_F(TransformTest, TranslateRotateAndLookAt) {
    Transform* t = GameObject::create("t")->transform();
    t->setRotation(Quaternion::euler(0, 90, 0));
    // One step along the object's own z, which after the turn is world x.
    t->translate({0, 0, 1});
    expectNear(t->position(), {1, 0, 0}, "self space follows the rotation");
    t->translate({0, 0, 1}, Space::World);
    expectNear(t->position(), {1, 0, 1}, "world space");
    t->rotate({0, 90, 0});
    EXPECT_NEAR(t->eulerAngles().y, 180.0f, 1e-3f);
    t->rotate(Vector3::up, -90.0f, Space::World);
    EXPECT_NEAR(t->eulerAngles().y, 90.0f, 1e-3f);
    // The transform is at (1, 0, 1), so the target lies straight ahead along world z.
    t->lookAt(Vector3{1, 0, 5});
    expectNear(t->forward(), {0, 0, 1}, "look at");
    t->setPosition({1, 0, 0});
    // A quarter turn about y takes the point from +x to -z.
    t->rotateAround(Vector3::zero, Vector3::up, 90.0f);
    expectNear(t->position(), {0, 0, -1}, "rotate around");
}

TEST_F(TransformTest, SiblingOrderCanBeChanged) {
    Transform* p = GameObject::create("p")->transform();
    Transform* a = GameObject::create("a", p)->transform();
    Transform* b = GameObject::create("b", p)->transform();
    Transform* c = GameObject::create("c", p)->transform();
    auto order = [p] {
        std::string s;
        for (std::size_t i = 0; i < p->childCount(); ++i) s += p->getChild(i)->name();
        return s;
    };
    EXPECT_EQ(order(), "abc");
    c->setAsFirstSibling();
    EXPECT_EQ(order(), "cab");
    c->setAsLastSibling();
    EXPECT_EQ(order(), "abc");
    // The index counts after the child has been taken out: without a the list is "bc", and
    // position 1 there gives "bac".
    a->setSiblingIndex(1);
    EXPECT_EQ(order(), "bac");
    EXPECT_EQ(a->siblingIndex(), 1u);
    // An index beyond the end is clamped and moves the child last, while getChild below throws for
    // an index out of range.
    b->setSiblingIndex(99);
    EXPECT_EQ(order(), "acb");
    EXPECT_THROW(p->getChild(3), std::out_of_range);
    p->detachChildren();
    EXPECT_EQ(p->childCount(), 0u);
    EXPECT_EQ(a->parent(), nullptr);
}

TEST_F(TransformTest, ChangedFlagFollowsOwnAndParentChanges) {
    Transform* p = GameObject::create("p")->transform();
    Transform* c = GameObject::create("c", p)->transform();
    // Both flags are cleared first, so that what is seen below comes from the scale change alone.
    p->setHasChanged(false);
    c->setHasChanged(false);
    p->setLocalScale({3, 3, 3});
    EXPECT_TRUE(p->hasChanged());
    EXPECT_TRUE(c->hasChanged()) << "a parent's change changes the child's world placement";
    // Cleared again so that the next check can tell whether a mere read sets the flag.
    c->setHasChanged(false);
    (void)c->position();
    EXPECT_FALSE(c->hasChanged()) << "reading does not set the flag";
    c->setLocalEulerAngles({0, 0, 30});
    EXPECT_TRUE(c->hasChanged());
    EXPECT_NEAR(c->localEulerAngles().z, 30.0f, 1e-3f);
}

}  // namespace
}  // namespace qelt::testing
