/*
 * Checks the geometry and the draw order of canvases. The first test runs the scaler's modes and
 * compares scale factor, canvas size and corners; the second sends screen points back through
 * canvas scale, element scale and stretched anchors; the third changes the hierarchy and reads the
 * resulting lists of graphics. After a change to the scaler or the screen, forceUpdateCanvases has
 * to run before sizes are read.
 */
#include "tests/engine/ui/UITestSupport.h"

#include <cmath>

#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransformUtility.h"

namespace qelt::testing {
namespace {

TEST_F(UITest, RootCanvasCoversTheScreenAtTheScalersFactor) {
    using Mode = CanvasScaler::ScaleMode;
    using Match = CanvasScaler::ScreenMatchMode;
    struct Case {
        const char* what;
        int screenW, screenH;
        Mode mode;
        Match match;
        float matchWidthOrHeight;
        float scale;
    };
    // With the reference of 720 x 1440, a 1080 x 1920 screen gives the ratios 1.5 for width and
    // 1.3333 for height. Matching picks or blends them, Expand takes the smaller and Shrink the
    // larger. Blending half way in logarithms is the geometric mean, sqrt(1.5 * 1.3333) = 1.4142;
    // a plain average would be 1.4167, which the tolerance of 1e-4 tells apart.
    const Case cases[] = {
        {"constant pixel size", 1080, 1920, Mode::ConstantPixelSize, Match::MatchWidthOrHeight, 0.0f, 1.0f},
        {"match width", 1080, 1920, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.0f, 1.5f},
        {"match height", 1080, 1920, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 1.0f,
         1920.0f / 1440.0f},
        {"half way blends logarithmically", 1080, 1920, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight,
         0.5f, std::sqrt(1.5f * 1920.0f / 1440.0f)},
        {"expand", 1080, 1920, Mode::ScaleWithScreenSize, Match::Expand, 0.0f, 1920.0f / 1440.0f},
        {"shrink", 1080, 1920, Mode::ScaleWithScreenSize, Match::Shrink, 0.0f, 1.5f},
        {"landscape", 2400, 1080, Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.0f,
         2400.0f / 720.0f},
    };
    auto* scaler = canvas->gameObject()->addComponent<CanvasScaler>();
    scaler->setReferenceResolution({720, 1440});
    // One scaler serves all cases, so each sets every property again and nothing carries over from
    // the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->screen().setResolution(c.screenW, c.screenH);
        scaler->setUiScaleMode(c.mode);
        scaler->setScreenMatchMode(c.match);
        scaler->setMatchWidthOrHeight(c.matchWidthOrHeight);
        Canvas::forceUpdateCanvases();
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
        const Rect r = canvasRect()->rect();
        // The canvas measures the screen in its own units: at scale 1.5, 1080 x 1920 pixels are
        // 720 x 1280 units.
        EXPECT_NEAR(r.width, c.screenW / c.scale, 1e-2f);
        EXPECT_NEAR(r.height, c.screenH / c.scale, 1e-2f);
        // World units of a screen-space canvas are pixels: its corners are the screen's.
        const auto corners = canvasRect()->getWorldCorners();
        // Corner 0 is the bottom left and corner 2 the top right.
        EXPECT_NEAR(corners[0].x, 0.0f, 1e-2f);
        EXPECT_NEAR(corners[0].y, 0.0f, 1e-2f);
        EXPECT_NEAR(corners[2].x, static_cast<float>(c.screenW), 1e-2f);
        EXPECT_NEAR(corners[2].y, static_cast<float>(c.screenH), 1e-2f);
    }
}

TEST_F(UITest, ScreenPointsMapIntoElementRectanglesThroughScaleAndNesting) {
    auto* scaler = canvas->gameObject()->addComponent<CanvasScaler>();
    scaler->setUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->setReferenceResolution({720, 1440});
    Canvas::forceUpdateCanvases();  // scale 1.5: the canvas is 720 x 1280 units
    Image* panel = element("panel", nullptr, {100, 200}, {300, 200});
    auto* panelRect = panel->rectTransform();
    // Scaling an element enlarges what is drawn but not its rectangle, so the child below still
    // measures 300 x 200 units.
    panelRect->setLocalScale({2, 2, 1});
    Image* stretched = element("fill", panelRect, {0, 0}, {0, 0});
    // Anchors at the parent's opposite corners, with a size of zero, make the child exactly as
    // large as its parent.
    stretched->rectTransform()->setAnchorMin({0, 0});
    stretched->rectTransform()->setAnchorMax({1, 1});
    EXPECT_EQ(stretched->rectTransform()->rect().size(), Vector2(300, 200));

    struct Case {
        Vector2 screen;
        Vector2 local;
        bool inside;
    };
    // The panel's centre is at screen (540 + 1.5*100, 960 + 1.5*200); one local unit is 3 pixels.
    const Case cases[] = {
        {{690, 1260}, {0, 0}, true},
        {{690 + 3 * 149, 1260}, {149, 0}, true},
        {{690 + 3 * 151, 1260}, {151, 0}, false},
        {{690, 1260 - 3 * 99}, {0, -99}, true},
        {{690, 1260 - 3 * 101}, {0, -101}, false},
    };
    for (const Case& c : cases) {
        Vector2 local;
        // The conversion succeeds for points outside the rectangle too; whether a point is inside
        // is a separate question, asked below.
        ASSERT_TRUE(RectTransformUtility::screenPointToLocalPointInRectangle(*stretched->rectTransform(),
                                                                             c.screen, local));
        EXPECT_NEAR(local.x, c.local.x, 1e-2f);
        EXPECT_NEAR(local.y, c.local.y, 1e-2f);
        EXPECT_EQ(RectTransformUtility::rectangleContainsScreenPoint(*stretched->rectTransform(), c.screen),
                  c.inside);
    }
}

TEST_F(UITest, DrawOrderIsHierarchyOrderAndOverridingCanvasesSortApart) {
    Image* a = element("a", nullptr, {0, 0}, {10, 10});
    Image* a1 = element("a1", a->transform(), {0, 0}, {10, 10});
    Image* b = element("b", nullptr, {0, 0}, {10, 10});
    // A parent draws before its children, and they before the parent's next sibling. Depth is the
    // place in this list counted from 0, so b, the third, has 2.
    EXPECT_EQ(canvas->graphicsInDrawOrder(), (std::vector<Graphic*>{a, a1, b}));
    EXPECT_EQ(b->depth(), 2);
    b->transform()->setAsFirstSibling();
    EXPECT_EQ(canvas->graphicsInDrawOrder(), (std::vector<Graphic*>{b, a, a1}));
    a1->gameObject()->setActive(false);
    // An inactive graphic has no place in the order, which -1 stands for.
    EXPECT_EQ(a1->depth(), -1);

    auto* nested = a->gameObject()->addComponent<Canvas>();
    EXPECT_FALSE(nested->isRootCanvas());
    EXPECT_EQ(nested->rootCanvas(), canvas);
    EXPECT_EQ(canvas->graphicsInDrawOrder(), (std::vector<Graphic*>{b, a}))
        << "a nested canvas draws in its parent's order";
    nested->setOverrideSorting(true);
    nested->setSortingOrder(3);
    // With its own sorting, the nested canvas takes its graphics out of the parent's list and
    // keeps them in its own. The graphic on the very object that holds the canvas moves along with
    // it.
    EXPECT_EQ(canvas->graphicsInDrawOrder(), (std::vector<Graphic*>{b}));
    EXPECT_EQ(nested->graphicsInDrawOrder(), (std::vector<Graphic*>{a}));
    EXPECT_EQ(nested->sortingOrder(), 3);
}

}  // namespace
}  // namespace qelt::testing
