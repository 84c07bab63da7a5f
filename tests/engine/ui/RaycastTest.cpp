/*
 * Checks which elements a screen point hits and in what order the event system reports them. The
 * tests place elements on the fixture's 1080 x 1920 canvas, change one property at a time and ask
 * again through hitsAt. No frame runs in between, so a change must count in the very next raycast.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "engine/ui/PointerEventData.h"

namespace qelt::testing {
namespace {

class RaycastTest : public UITest {
protected:
    // Returns the names in the order raycastAll gave them. The comparisons are therefore about
    // order as well as about which elements were hit.
    std::vector<std::string> hitsAt(Vector2 screen) {
        auto data = std::make_shared<PointerEventData>(eventSystem);
        data->position = screen;
        std::vector<RaycastResult> results;
        eventSystem->raycastAll(data, results);
        std::vector<std::string> names;
        for (const RaycastResult& r : results) names.push_back(r.gameObject->name());
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(RaycastTest, HitsComeTopmostFirstByDrawOrder) {
    // Screen x ranges: back 340..740, child 340..440 (inside back), front 640..1040.
    Image* back = element("back", nullptr, {0, 0}, {400, 400});
    element("child", back->transform(), {-150, 0}, {100, 100});
    Image* front = element("front", nullptr, {300, 0}, {400, 400});
    struct Case {
        Vector2 at;
        Names expected;
    };
    const Case cases[] = {
        {{390, 960}, {"child", "back"}},
        {{700, 960}, {"front", "back"}},
        {{900, 960}, {"front"}},
        {{100, 100}, {}},
        {{700, 1161}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(hitsAt(c.at), c.expected) << c.at.toString();

    front->setRaycastTarget(false);
    EXPECT_EQ(hitsAt({700, 960}), Names{"back"}) << "not a ray target";
    front->setRaycastTarget(true);
    front->setEnabled(false);
    EXPECT_EQ(hitsAt({700, 960}), Names{"back"}) << "disabled";
    front->setEnabled(true);
    front->transform()->setAsFirstSibling();
    EXPECT_EQ(hitsAt({700, 960}), (Names{"back", "front"})) << "drawn first, hit last";
}

TEST_F(RaycastTest, AnOverridingCanvasWithAHigherOrderComesFirst) {
    element("back", nullptr, {0, 0}, {400, 400});
    Image* popupRoot = element("popup", nullptr, {0, 0}, {100, 100});
    // As first sibling the popup would be hit last among these elements, so only its own canvas's
    // sorting order can bring it to the front.
    popupRoot->transform()->setAsFirstSibling();
    auto* popupCanvas = popupRoot->gameObject()->addComponent<Canvas>();
    popupCanvas->setOverrideSorting(true);
    popupCanvas->setSortingOrder(5);
    popupRoot->gameObject()->addComponent<GraphicRaycaster>();
    Image* late = element("late", nullptr, {0, 0}, {400, 400});
    EXPECT_EQ(hitsAt({540, 960}), (Names{"popup", "late", "back"}));
    // Below the root canvas's order the popup falls behind even the elements that are drawn on the
    // root canvas.
    popupCanvas->setSortingOrder(-1);
    EXPECT_EQ(hitsAt({540, 960}), (Names{"late", "back", "popup"}));
    late->gameObject()->setActive(false);
    EXPECT_EQ(hitsAt({540, 960}), (Names{"back", "popup"}));
}

TEST_F(RaycastTest, RotatedAndTurnedAwayElements) {
    Image* bar = element("bar", nullptr, {0, 0}, {400, 40});
    EXPECT_EQ(hitsAt({540, 1100}), Names{});
    // Flat, the bar spans y 940..980 and misses 1100. Turned by 90 degrees it spans x 520..560 and
    // y 760..1160, which takes the point in.
    bar->transform()->setLocalEulerAngles({0, 0, 90});
    EXPECT_EQ(hitsAt({540, 1100}), Names{"bar"}) << "standing upright now";
    bar->transform()->setLocalEulerAngles({0, 180, 0});
    EXPECT_EQ(hitsAt({540, 960}), Names{}) << "its back faces the viewer";
    raycaster->setIgnoreReversedGraphics(false);
    EXPECT_EQ(hitsAt({540, 960}), Names{"bar"});
}

}  // namespace
}  // namespace qelt::testing
