/*
 * Checks how layout groups, size fitters and canvas groups act on UI elements, and how a scroll
 * view moves its content by finger and by scrollbar. The layout tests build a small tree, change
 * settings, run a frame and compare the resulting rectangles, because layout is queued on a change
 * and done during the frame. The scroll tests feed touches to the input driver one frame at a time
 * and read the content's anchored position. Expected numbers are worked out from sizes, gaps and
 * padding.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace qelt::testing {
namespace {

// Distance of a child's top-left corner from its parent's top-left corner (x right, y down).
Vector2 topLeftOffset(RectTransform* child) {
    auto* parent = dynamic_cast<RectTransform*>(child->parent());
    const Rect pr = parent->rect();
    const Rect cr = child->rect();
    const Vector3 p = child->localPosition();
    // localPosition joins the two pivots and each rect is measured from its own pivot, so adding
    // them gives corners in one space. A 100 x 50 child centred at (-106, 169) in a centred 320 x
    // 400 parent gives x -106 - 50 + 160 = 4 and y 200 - (169 + 25) = 6. This holds for a child
    // that is neither scaled nor rotated.
    return Vector2(p.x + cr.xMin() - pr.xMin(), pr.yMax() - (p.y + cr.yMax()));
}

// Helpers for a panel at the screen centre and n equal children, returned in sibling order, which
// is the order the groups place them in.
class LayoutTest : public UITest {
protected:
    Image* panel(Vector2 size) { return element("panel", nullptr, {0, 0}, size); }
    std::vector<RectTransform*> children(Image* parent, int n, Vector2 size = {10, 10}) {
        std::vector<RectTransform*> out;
        for (int i = 0; i < n; ++i)
            out.push_back(
                element("c" + std::to_string(i), parent->transform(), {0, 0}, size)->rectTransform());
        return out;
    }
};

TEST_F(LayoutTest, GridFillsRowsFromTheStartCornerWithAlignmentAndPadding) {
    Image* p = panel({320, 400});
    auto cells = children(p, 5);
    auto* grid = p->gameObject()->addComponent<GridLayoutGroup>();
    grid->setCellSize({100, 50});
    grid->setSpacing({10, 5});
    // The first value is the left padding and the third the top one, as the first cell at (4, 6)
    // shows.
    grid->setPadding(RectOffset{4, 0, 6, 0});
    frame();
    // 320 less the padding of 4 fits two 100-unit cells with 10 between them, not three.
    const Vector2 expected[] = {{4, 6}, {114, 6}, {4, 61}, {114, 61}, {4, 116}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(topLeftOffset(cells[i]).x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(topLeftOffset(cells[i]).y, expected[i].y, 1e-3f) << i;
        EXPECT_NEAR(cells[i]->rect().width, 100.0f, 1e-3f);
    }
    grid->setStartCorner(GridLayoutGroup::Corner::UpperRight);
    grid->setChildAlignment(TextAnchor::UpperCenter);
    grid->setPadding(RectOffset{});
    frame();
    // Three columns need 320 exactly: no centring surplus; the first cell is on the right.
    EXPECT_NEAR(topLeftOffset(cells[0]).x, 220.0f, 1e-3f);
    // Cell 3 opens the second row once three columns fit, and lies at 320 - 100 = 220 like cell 0.
    EXPECT_NEAR(topLeftOffset(cells[3]).x, 220.0f, 1e-3f) << "second row starts on the right too";
    // Four active cells in two columns make two rows, so the preferred height is 50 + 5 + 50 =
    // 105; counting the inactive fifth would add a third row.
    cells[4]->gameObject()->setActive(false);
    grid->setConstraint(GridLayoutGroup::Constraint::FixedColumnCount);
    grid->setConstraintCount(2);
    frame();
    EXPECT_NEAR(topLeftOffset(cells[2]).y, 55.0f, 1e-3f) << "inactive children are not laid out";
    EXPECT_NEAR(grid->preferredHeight(), 105.0f, 1e-3f);
}

TEST_F(LayoutTest, RowsAndColumnsShareTheirSizeAndFitterSizesTheList) {
    Image* row = panel({300, 40});
    auto cells = children(row, 3);
    auto* h = row->gameObject()->addComponent<HorizontalLayoutGroup>();
    h->setSpacing(15);
    frame();
    // Force-expanded children share 300 less two gaps.
    for (int i = 0; i < 3; ++i) {
        // (300 - 2 x 15) / 3 = 90, so a child starts every 90 + 15 = 105 units.
        EXPECT_NEAR(cells[i]->rect().width, 90.0f, 1e-3f);
        EXPECT_NEAR(topLeftOffset(cells[i]).x, 105.0f * static_cast<float>(i), 1e-3f);
        EXPECT_NEAR(cells[i]->rect().height, 40.0f, 1e-3f);
    }

    Image* list = element("list", nullptr, {0, 300}, {200, 10});
    auto rows = children(list, 4, {200, 30});
    auto* v = list->gameObject()->addComponent<VerticalLayoutGroup>();
    // With control and expansion off the rows keep their own height of 30, and the list has to
    // adapt to them.
    v->setChildControlHeight(false);
    v->setChildForceExpandHeight(false);
    v->setSpacing(5);
    v->setPadding(RectOffset{0, 0, 10, 10});
    auto* fitter = list->gameObject()->addComponent<ContentSizeFitter>();
    fitter->setVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    frame();
    // The fitter replaces the list's initial height of 10 with 155: padding, four rows and three
    // gaps.
    EXPECT_NEAR(list->rectTransform()->rect().height, 10 + 4 * 30 + 3 * 5 + 10, 1e-3f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(topLeftOffset(rows[i]).y, 10.0f + 35.0f * static_cast<float>(i), 1e-3f) << i;
}

TEST_F(LayoutTest, LayoutElementsSetSizesOrStandOutsideAndManyChangesRebuildOnce) {
    Image* row = panel({400, 40});
    auto cells = children(row, 3);
    auto* h = row->gameObject()->addComponent<HorizontalLayoutGroup>();
    // Without forced expansion, spare width goes only to children that have a flexible width.
    h->setChildForceExpandWidth(false);
    auto* fixed = cells[0]->gameObject()->addComponent<LayoutElement>();
    fixed->setMinWidth(50);
    fixed->setPreferredWidth(80);
    auto* stretch = cells[1]->gameObject()->addComponent<LayoutElement>();
    stretch->setFlexibleWidth(1);
    auto* loose = cells[2]->gameObject()->addComponent<LayoutElement>();
    loose->setIgnoreLayout(true);
    cells[2]->setAnchoredPosition({123, 0});
    frame();
    EXPECT_NEAR(cells[0]->rect().width, 80.0f, 1e-3f) << "the preferred width where there is room";
    // The row is 400 wide and the fixed child takes 80; the ignored third child claims nothing, so
    // 320 remain.
    EXPECT_NEAR(cells[1]->rect().width, 320.0f, 1e-3f) << "the flexible child takes the rest";
    EXPECT_NEAR(topLeftOffset(cells[1]).x, 80.0f, 1e-3f);
    EXPECT_NEAR(cells[2]->anchoredPosition().x, 123.0f, 1e-3f) << "an ignored child is not moved";
    EXPECT_NEAR(h->preferredWidth(), 80.0f, 1e-3f) << "nor counted";
    row->rectTransform()->setSizeDelta({30, 40});
    frame();
    // The minimum of 50 is kept even though the row is only 30 wide, so the child sticks out of
    // it.
    EXPECT_NEAR(cells[0]->rect().width, 50.0f, 1e-3f) << "the minimum when there is no room";

    // Several changes in one frame: one layout pass, before the frame is drawn.
    frame();
    // The count is taken after an extra frame, so that work left from the changes above is not
    // charged to the idle frames.
    const auto before = LayoutRebuilder::rebuildCount();
    frames(3);
    EXPECT_EQ(LayoutRebuilder::rebuildCount(), before) << "nothing changed, nothing is laid out";
    // These five changes touch the row, its group and two children, yet all of them must end in
    // the same single rebuild of the row.
    row->rectTransform()->setSizeDelta({400, 40});
    h->setSpacing(10);
    h->setPadding(RectOffset{5, 0, 0, 0});
    fixed->setPreferredWidth(100);
    loose->setIgnoreLayout(false);
    EXPECT_NEAR(cells[0]->rect().width, 50.0f, 1e-3f) << "nothing moves on the change itself";
    // The row is the queued root, including for changes made on the children's layout elements.
    EXPECT_TRUE(LayoutRebuilder::isQueued(row->rectTransform()));
    frame();
    EXPECT_EQ(LayoutRebuilder::rebuildCount(), before + 1);
    EXPECT_NEAR(cells[0]->rect().width, 100.0f, 1e-3f);
    // Left padding 5, first child 100 and gap 10 make 115.
    EXPECT_NEAR(topLeftOffset(cells[1]).x, 115.0f, 1e-3f);
    EXPECT_NEAR(topLeftOffset(cells[2]).x, 115.0f + cells[1]->rect().width + 10.0f, 1e-3f);
    frame();
    EXPECT_EQ(LayoutRebuilder::rebuildCount(), before + 1) << "laying out queues nothing more";

    // Nested: a text in a list in a fitted panel; changing the text relays the whole chain once.
    Image* outer = element("outer", nullptr, {0, 400}, {300, 10});
    // Outer fits itself to inner, and inner to the label, so a change in the text has to travel up
    // two groups before the panel's height is right.
    auto* ov = outer->gameObject()->addComponent<VerticalLayoutGroup>();
    ov->setChildForceExpandHeight(false);
    outer->gameObject()->addComponent<ContentSizeFitter>()->setVerticalFit(
        ContentSizeFitter::FitMode::PreferredSize);
    Image* inner = element("inner", outer->transform(), {0, 0}, {300, 10});
    auto* iv = inner->gameObject()->addComponent<VerticalLayoutGroup>();
    iv->setChildForceExpandHeight(false);
    auto* label = element<Text>("label", inner->transform(), {0, 0}, {300, 10});
    label->setFont(loadDejaVu());
    label->setFontSize(20);
    label->setText("one");
    frame();
    const float oneLine = outer->rectTransform()->rect().height;
    EXPECT_GT(oneLine, 15.0f);
    // The count is read after the first layout has settled, so the next difference belongs to the
    // text change alone.
    const auto nested = LayoutRebuilder::rebuildCount();
    label->setText("one\ntwo");
    frame();
    EXPECT_EQ(LayoutRebuilder::rebuildCount(), nested + 1) << "one root for the chain";
    // Neither group has padding or spacing, so the label's preferred height passes through
    // unchanged.
    EXPECT_NEAR(outer->rectTransform()->rect().height, label->preferredHeight(), 1e-3f);
    EXPECT_GT(outer->rectTransform()->rect().height, oneLine * 1.5f);

    // A script resizing an element of the fitted list refits the list on the next frame.
    Image* pic = element("pic", inner->transform(), {0, 0}, {300, 40});
    // With height control off the picture keeps the height it is given, so growing it from 40 to
    // 90 must add exactly 50 to the panel.
    iv->setChildControlHeight(false);
    frame();
    const float withPic = outer->rectTransform()->rect().height;
    pic->rectTransform()->setSizeDelta({300, 90});
    frame();
    EXPECT_NEAR(outer->rectTransform()->rect().height, withPic + 50.0f, 1e-3f);
}

TEST_F(LayoutTest, CanvasGroupFadesBlocksRaycastsAndDisablesItsSelectables) {
    Image* p = panel({400, 400});
    Image* child = element("button", p->transform(), {0, 0}, {100, 100});
    auto* button = child->gameObject()->addComponent<Button>();
    int clicks = 0;
    button->onClick.addListener([&clicks] { ++clicks; });
    auto* group = p->gameObject()->addComponent<CanvasGroup>();
    group->setAlpha(0.5f);
    auto* inner = child->gameObject()->addComponent<CanvasGroup>();
    inner->setAlpha(0.5f);
    // Alphas multiply up the tree, 0.5 x 0.5 = 0.25; once parents are ignored the inner group's
    // own 0.5 is left.
    EXPECT_FLOAT_EQ(CanvasGroup::groupAlpha(child->gameObject()), 0.25f);
    inner->setIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(CanvasGroup::groupAlpha(child->gameObject()), 0.5f);
    // Parent groups must count again, or the settings made on the outer group below would not
    // reach the button.
    inner->setIgnoreParentGroups(false);
    tap({540, 960});
    EXPECT_EQ(clicks, 1);
    group->setInteractable(false);
    tap({540, 960});
    EXPECT_EQ(clicks, 1) << "a non-interactable group disables the button";
    EXPECT_FALSE(button->isInteractable());
    group->setInteractable(true);
    // Interaction is switched back on first, so only the missing raycast can stop this tap.
    group->setBlocksRaycasts(false);
    tap({540, 960});
    EXPECT_EQ(clicks, 1) << "rays pass through the group";
    group->setBlocksRaycasts(true);
    tap({540, 960});
    EXPECT_EQ(clicks, 2);
}

// The scroll scene and a helper for finger drags; tests can end a drag themselves by passing
// release as false.
class ScrollTest : public UITest {
protected:
    // A 400 x 400 view at the canvas centre over a 400 x 1200 content hanging from its top.
    void SetUp() override {
        UITest::SetUp();
        view = element("view", nullptr, {0, 0}, {400, 400});
        scroll = view->gameObject()->addComponent<ScrollRect>();
        content = makeContent(view, {400, 1200});
        scroll->setContent(content);
        // Only vertical movement is under test, so the x position needs no checks.
        scroll->horizontal = false;
    }
    RectTransform* makeContent(Image* parent, Vector2 size) {
        Image* c = element("content", parent->transform(), {0, 0}, size);
        RectTransform* rt = c->rectTransform();
        // Anchors and pivot at the top centre make an anchored y of 0 show the content's top. It
        // grows as the content moves up and reaches the bottom at 1200 - 400 = 800.
        rt->setAnchorMin({0.5f, 1});
        rt->setAnchorMax({0.5f, 1});
        rt->setPivot({0.5f, 1});
        rt->setAnchoredPosition({0, 0});
        return rt;
    }
    // A finger drag from `from` by `by` in `steps` moves, one frame each, after a first move past the drag
    // threshold.
    void drag(Vector2 from, Vector2 by, int steps, bool release = true) {
        engine->inputDriver().touchBegin(0, from);
        frame();
        // The first move goes 20 units along the drag. The remaining moves are measured from that
        // point, so the content is expected to travel by, not by plus 20. A zero by would divide
        // by zero.
        const Vector2 start = from + by * (20.0f / by.magnitude());
        engine->inputDriver().touchMove(0, start);
        frame();
        // steps must be at least 1; with 0 the finger would stop after the first 20 units.
        for (int i = 1; i <= steps; ++i) {
            engine->inputDriver().touchMove(0,
                                            start + by * (static_cast<float>(i) / static_cast<float>(steps)));
            frame();
        }
        // Without release the finger stays down, so neither inertia nor the spring back sets in
        // before the test reads the position.
        if (release) {
            engine->inputDriver().touchEnd(0);
            frame();
        }
    }

    Image* view = nullptr;
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
};

TEST_F(ScrollTest, ContentFollowsTheFingerKeepsGoingAndSpringsBackOnRealTime) {
    // Game time stands still for the whole test, so the coasting and the spring must run on real
    // time.
    Time::current().setTimeScale(0.0);
    drag({540, 900}, {0, 300}, 10, false);
    EXPECT_NEAR(content->anchoredPosition().y, 300.0f, 1e-2f) << "the content moves with the finger";
    EXPECT_TRUE(scroll->isDragging());
    engine->inputDriver().touchEnd(0);
    frame();
    frames(3);
    const float coasting = content->anchoredPosition().y;
    EXPECT_GT(coasting, 300.0f) << "inertia carries the content on after release";
    // Enough frames for the content to overshoot the limit of 800, return to it and come to rest.
    frames(400);
    EXPECT_NEAR(content->anchoredPosition().y, 800.0f, 0.5f) << "past the bottom it springs back to the edge";
    EXPECT_EQ(scroll->velocity(), Vector2::zero);
    // The normalized position is 0 at the bottom and 1 at the top, the reverse of the anchored y.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-3f);

    scroll->setVerticalNormalizedPosition(1.0f);
    EXPECT_NEAR(content->anchoredPosition().y, 0.0f, 1e-3f);
    scroll->movementType = ScrollRect::MovementType::Clamped;
    // Pulling down at the top would take y below 0; clamped movement holds it at 0 through the
    // release as well.
    drag({540, 1000}, {0, -200}, 5);
    EXPECT_NEAR(content->anchoredPosition().y, 0.0f, 1e-3f) << "a clamped view stops at the top edge";
    scroll->movementType = ScrollRect::MovementType::Elastic;
    // The finger is kept down so that the stretch can be read before the view springs back.
    drag({540, 1000}, {0, -200}, 5, false);
    const float stretched = content->anchoredPosition().y;
    EXPECT_LT(stretched, 0.0f);
    EXPECT_GT(stretched, -200.0f) << "an elastic view gives less than the finger past its edge";
}

TEST_F(ScrollTest, ScrollbarFollowsThePositionAndSetsIt) {
    Image* barGo = element("bar", nullptr, {300, 0}, {20, 400});
    Image* handle = element("handle", barGo->transform(), {0, 0}, {0, 0});
    auto* bar = barGo->gameObject()->addComponent<Scrollbar>();
    // With this direction value 1 is at the upper end of the bar, in line with a normalized
    // position of 1 at the content's top.
    bar->setDirection(Scrollbar::Direction::BottomToTop);
    bar->setHandleRect(handle->rectTransform());
    scroll->setVerticalScrollbar(bar);
    frame();
    // The handle's share of the bar is the part of the content in view, 400 of 1200.
    EXPECT_NEAR(bar->size(), 400.0f / 1200.0f, 1e-4f);
    EXPECT_NEAR(bar->value(), 1.0f, 1e-4f) << "the content's top is in view";
    bar->setValue(0.5f);
    // Half of the 800 units that can be scrolled is 400.
    EXPECT_NEAR(content->anchoredPosition().y, 400.0f, 1e-2f);
    // The handle can travel only the part of the bar it does not cover, here 2/3, so at value 0.5
    // its lower edge is at 1/3.
    EXPECT_NEAR(handle->rectTransform()->anchorMin().y, 0.5f * (1.0f - bar->size()), 1e-4f);
}

}  // namespace
}  // namespace qelt::testing
