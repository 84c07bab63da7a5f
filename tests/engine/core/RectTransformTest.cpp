/*
 * Checks how a RectTransform derives its rect and local position from anchors, pivot, sizeDelta
 * and anchored position, and how writes through other properties feed back into those values. The
 * layout tests hang children under a 200 x 100 parent centred on the origin, so an anchor of 0
 * lies at -100 or -50 and an anchor of 1 at 100 or 50. A rect is measured from the object's own
 * pivot, while localPosition places that pivot relative to the parent's. The last test covers
 * swapping a plain Transform for a RectTransform.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/core/RectTransform.h"

namespace qelt::testing {
namespace {

void expectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-4f);
    EXPECT_NEAR(r.y, y, 1e-4f);
    EXPECT_NEAR(r.width, w, 1e-4f);
    EXPECT_NEAR(r.height, h, 1e-4f);
}

class RectTransformTest : public EngineTest {
protected:
    // A 200 x 100 root rect centred on the origin.
    RectTransform* makeParent() {
        auto* p = dynamic_cast<RectTransform*>(GameObject::createWithRectTransform("panel")->transform());
        p->setSizeDelta({200, 100});
        return p;
    }
    RectTransform* makeChild(RectTransform* parent) {
        return dynamic_cast<RectTransform*>(
            GameObject::createWithRectTransform("child", parent)->transform());
    }
};

TEST_F(RectTransformTest, RectAndPlacementFollowAnchorsPivotAndSize) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        // Relative to the pivot, so a pivot of (1, 1) with size 30 x 20 gives x = -30 and y = -20.
        Rect rect;
        Vector2 localPosition;
    };
    // The size is the anchor span plus sizeDelta: 200 - 20 = 180 wide for the inset case. Where
    // both anchors meet in one point the span is zero and sizeDelta is the size itself. The
    // position is the anchor point plus anchoredPosition: top right gives 100 - 5 = 95 and 50 - 5
    // = 45. The top strip has its pivot on its upper edge, so it sits at y = 50 and hangs 40 down.
    const Case cases[] = {
        {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {40, 20}, {10, 5}, {-20, -10, 40, 20}, {10, 5}},
        {"stretched", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {-100, -50, 200, 100}, {0, 0}},
        {"stretched with inset", {0, 0}, {1, 1}, {.5f, .5f}, {-20, -10}, {0, 0}, {-90, -45, 180, 90}, {0, 0}},
        {"bottom left", {0, 0}, {0, 0}, {0, 0}, {30, 30}, {5, 5}, {0, 0, 30, 30}, {-95, -45}},
        {"top right", {1, 1}, {1, 1}, {1, 1}, {30, 20}, {-5, -5}, {-30, -20, 30, 20}, {95, 45}},
        {"top strip", {0, 1}, {1, 1}, {.5f, 1}, {0, 40}, {0, 0}, {-100, -40, 200, 40}, {0, 50}},
    };
    RectTransform* parent = makeParent();
    expectRect(parent->rect(), -100, -50, 200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RectTransform* rt = makeChild(parent);
        rt->setAnchorMin(c.anchorMin);
        rt->setAnchorMax(c.anchorMax);
        rt->setPivot(c.pivot);
        rt->setSizeDelta(c.sizeDelta);
        rt->setAnchoredPosition(c.anchoredPosition);
        expectRect(rt->rect(), c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        EXPECT_NEAR(rt->localPosition().x, c.localPosition.x, 1e-4f);
        EXPECT_NEAR(rt->localPosition().y, c.localPosition.y, 1e-4f);
        // Setting the local position back gives the same anchored position.
        rt->setLocalPosition(rt->localPosition());
        EXPECT_NEAR(rt->anchoredPosition().x, c.anchoredPosition.x, 1e-4f);
        EXPECT_NEAR(rt->anchoredPosition().y, c.anchoredPosition.y, 1e-4f);
    }
}

TEST_F(RectTransformTest, OffsetsMoveTheEdgesRelativeToTheAnchors) {
    RectTransform* rt = makeChild(makeParent());
    rt->setAnchorMin({0, 0});
    rt->setAnchorMax({1, 1});
    rt->setSizeDelta({0, 0});
    // The offsets put the edges at x = -90 and 70 and at y = -30 and 10 in the parent's space.
    // That is a 160 x 40 rect whose centre, and with it the pivot, lies at (-10, -10).
    rt->setOffsetMin({10, 20});
    rt->setOffsetMax({-30, -40});
    EXPECT_NEAR(rt->offsetMin().x, 10, 1e-4f);
    EXPECT_NEAR(rt->offsetMin().y, 20, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().x, -30, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().y, -40, 1e-4f);
    expectRect(rt->rect(), -80, -20, 160, 40);
    EXPECT_NEAR(rt->anchoredPosition().x, -10, 1e-4f);
    EXPECT_NEAR(rt->anchoredPosition().y, -10, 1e-4f);
}

TEST_F(RectTransformTest, CornersAndSizingHelpers) {
    RectTransform* parent = makeParent();
    parent->setPosition({100, 200, 0});
    parent->setLocalScale({2, 2, 1});
    RectTransform* rt = makeChild(parent);
    rt->setSizeDelta({40, 20});
    rt->setAnchoredPosition({10, 5});
    // Corner 0 is the bottom left and corner 2 the top right; corner 1 is at the top and corner 3
    // at the bottom.
    const auto local = rt->getLocalCorners();
    EXPECT_NEAR(local[0].x, -20, 1e-4f);
    EXPECT_NEAR(local[1].y, 10, 1e-4f);
    EXPECT_NEAR(local[2].x, 20, 1e-4f);
    EXPECT_NEAR(local[3].y, -10, 1e-4f);
    // World corners go through the parent's scale and position: the left edge is 10 - 20 = -10 in
    // the parent, so 100 + 2 * -10 = 80, and the bottom is 200 + 2 * (5 - 10) = 190.
    const auto world = rt->getWorldCorners();
    EXPECT_NEAR(world[0].x, 80, 1e-3f);
    EXPECT_NEAR(world[0].y, 190, 1e-3f);
    EXPECT_NEAR(world[2].x, 160, 1e-3f);
    EXPECT_NEAR(world[2].y, 230, 1e-3f);

    rt->setAnchorMin({0, 0});
    rt->setAnchorMax({1, 1});
    // The anchors stay stretched, so the width is reached through sizeDelta alone: 50 - 200 =
    // -150. The parent's scale plays no part.
    rt->setSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 50);
    EXPECT_NEAR(rt->rect().width, 50, 1e-4f);
    EXPECT_NEAR(rt->sizeDelta().x, -150, 1e-4f);

    rt->setInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 10, 30);
    EXPECT_NEAR(rt->rect().width, 30, 1e-4f);
    // Pivot position plus rect.x is the left edge in the parent's space: -100 + 10 = -90.
    EXPECT_NEAR(rt->localPosition().x + rt->rect().x, -90, 1e-4f) << "left edge 10 inside the parent's";
}

TEST_F(RectTransformTest, ChildrenFollowWhenTheParentRectChanges) {
    RectTransform* parent = makeParent();
    RectTransform* stretched = makeChild(parent);
    stretched->setAnchorMin({0, 0});
    stretched->setAnchorMax({1, 1});
    stretched->setSizeDelta({0, 0});
    RectTransform* corner = makeChild(parent);
    corner->setAnchorMin({1, 1});
    corner->setAnchorMax({1, 1});
    corner->setPivot({1, 1});
    corner->setSizeDelta({30, 20});
    corner->setAnchoredPosition({-5, -5});
    // Nothing is set on the children after this, so their new values must come from the parent's
    // rect. Its right edge moves from 100 to 150, which puts the corner child at 150 - 5 = 145.
    parent->setSizeDelta({300, 100});
    EXPECT_NEAR(stretched->rect().width, 300, 1e-4f);
    EXPECT_NEAR(corner->localPosition().x, 145, 1e-4f);
}

TEST_F(RectTransformTest, AddingARectTransformReplacesThePlainTransform) {
    GameObject* go = GameObject::create("go");
    go->transform()->setLocalPosition({1, 2, 3});
    // The Ref is taken before the swap because it can report that its target is gone, which a raw
    // pointer cannot.
    Ref<Transform> old(go->transform());
    auto* rt = go->addComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(go->transform(), rt);
    EXPECT_TRUE(old.isNull());
    EXPECT_NEAR(rt->localPosition().z, 3, 1e-6f);
    // A second one is refused with null and a logged error, not with an exception.
    EXPECT_EQ(go->addComponent<RectTransform>(), nullptr);
    EXPECT_TRUE(logged(LogType::Error, "because such a component is already added"));
}

}  // namespace
}  // namespace qelt::testing
