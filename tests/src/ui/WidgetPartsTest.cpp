/*
 * Covers three widgets: a grid whose cells take individual lengths, a scroll view that passes its
 * drag on to a parent, and an input field that filters characters by pattern. The grid cases run
 * the layout directly and measure cell edges against the parent. The scroll and input cases send
 * touches and typed text through the input driver and step frames, so the engine's own event
 * handling is part of what they check.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "src/ui/AutoSizeGridLayoutGroup.h"
#include "src/ui/ChildScrollRect.h"
#include "src/ui/TamsuInputField.h"

namespace qelt::testing {
namespace {

// Distance from the parent's top edge down to the child's top edge, positive when the child lies
// inside. Working with edges makes the result independent of either pivot.
float topOffset(RectTransform* child) {
    auto* parent = dynamic_cast<RectTransform*>(child->parent());
    return parent->rect().yMax() - (child->localPosition().y + child->rect().yMax());
}
// The same measure from the left edge, positive to the right.
float leftOffset(RectTransform* child) {
    auto* parent = dynamic_cast<RectTransform*>(child->parent());
    return child->localPosition().x + child->rect().xMin() - parent->rect().xMin();
}

class AutoSizeGridTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Image* list = element("list", nullptr, {0, 0}, {100, 600});
        for (int i = 0; i < 3; ++i)
            cells.push_back(element("cell", list->transform(), {0, 0}, {5, 5})->rectTransform());
        // Added after the three cells, so they are already children when the grid first sees the
        // list.
        grid = list->gameObject()->addComponent<AutoSizeGridLayoutGroup>();
    }
    std::vector<RectTransform*> cells;
    AutoSizeGridLayoutGroup* grid = nullptr;
};

TEST_F(AutoSizeGridTest, LengthsStackAlongTheirAxisWithSpacingBetweenButNotAfter) {
    grid->CellValueArray = {30, 50, 20};
    grid->setSpacing({0, 10});
    grid->layoutNow();
    // Each top is the previous top plus its length and the spacing: 0 + 30 + 10 = 40, then 40 + 50
    // + 10 = 100.
    const float tops[] = {0, 40, 100};
    const float heights[] = {30, 50, 20};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(topOffset(cells[i]), tops[i], 1e-3f) << i;
        EXPECT_NEAR(cells[i]->rect().height, heights[i], 1e-3f) << i;
        EXPECT_NEAR(cells[i]->rect().width, 100.0f, 1e-3f);
    }
    // 30 + 50 + 20 plus two gaps of 10; a third gap would give 130.
    EXPECT_FLOAT_EQ(grid->AllLen, 120.0f);

    // Any other Type runs the lengths across, one row of cells 100 high.
    grid->Type = 0;
    grid->setSpacing({5, 0});
    grid->setConstraint(GridLayoutGroup::Constraint::FixedRowCount);
    grid->setConstraintCount(1);
    grid->layoutNow();
    // With a spacing of 5 the left edges are 0, 30 + 5 = 35 and 35 + 50 + 5 = 90; the total is 100
    // + 2 * 5 = 110.
    const float lefts[] = {0, 35, 90};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(leftOffset(cells[i]), lefts[i], 1e-3f) << i;
        EXPECT_NEAR(cells[i]->rect().width, heights[i], 1e-3f);
        EXPECT_NEAR(cells[i]->rect().height, 100.0f, 1e-3f);
    }
    EXPECT_FLOAT_EQ(grid->AllLen, 110.0f);

    // Without lengths it is the plain grid.
    grid->CellValueArray.clear();
    grid->layoutNow();
    // Two cells of 100 and two gaps of 5 come before the third cell.
    EXPECT_NEAR(leftOffset(cells[2]), 210.0f, 1e-3f);
    EXPECT_NEAR(cells[2]->rect().width, 100.0f, 1e-3f);

    // One length for three cells, so the second cell has none.
    grid->CellValueArray = {10};
    EXPECT_THROW(grid->layoutNow(), std::out_of_range)
        << "a missing length is an error, not a read past the array";
}

class ChildScrollTest : public UITest {
protected:
    // A horizontal page view holding a vertical list, both at the canvas centre.
    void SetUp() override {
        UITest::SetUp();
        Image* outerView = element("pages", nullptr, {0, 0}, {600, 600});
        outer = outerView->gameObject()->addComponent<ScrollRect>();
        // Each view gives up one axis: this one keeps horizontal, the inner one vertical, so a
        // diagonal drag can be split between them.
        outer->vertical = false;
        // Without inertia the content rests where the finger leaves it, which makes the final
        // position exact.
        outer->inertia = false;
        outerContent = content(outerView, {1800, 600});
        outer->setContent(outerContent);
        // The first page, under the finger at the screen centre.
        Image* innerView = element("list", outerContent, {-600, 0}, {400, 400});
        // The 1800 wide content has its centre at 900, so an offset of -600 puts the list at 300,
        // the middle of the first 600 wide page.
        innerView->rectTransform()->setAnchorMin({0.5f, 0.5f});
        innerView->rectTransform()->setAnchorMax({0.5f, 0.5f});
        inner = innerView->gameObject()->addComponent<ChildScrollRect>();
        inner->horizontal = false;
        inner->inertia = false;
        innerContent = content(innerView, {400, 1600});
        inner->setContent(innerContent);
    }
    // Anchors and pivot are at the top left corner, so the anchored position starts at (0, 0) and
    // then equals the distance scrolled: up is positive y, left is negative x.
    RectTransform* content(Image* parent, Vector2 size) {
        RectTransform* rt = element("content", parent->transform(), {0, 0}, size)->rectTransform();
        rt->setAnchorMin({0, 1});
        rt->setAnchorMax({0, 1});
        rt->setPivot({0, 1});
        rt->setAnchoredPosition({0, 0});
        return rt;
    }
    void diagonalDrag() {
        engine->inputDriver().touchBegin(0, {540, 960});
        frame();
        // The first small move only starts the drag. The content follows the second one, from
        // (520, 980) to (420, 1080), so the expected shift is 100 on each axis and not the full
        // 120.
        engine->inputDriver().touchMove(0, {520, 980});
        frame();
        engine->inputDriver().touchMove(0, {420, 1080});
        frame();
        engine->inputDriver().touchEnd(0);
        frame();
    }
    ScrollRect* outer = nullptr;
    ChildScrollRect* inner = nullptr;
    RectTransform* outerContent = nullptr;
    RectTransform* innerContent = nullptr;
};

TEST_F(ChildScrollTest, ADragMovesTheListAndItsParentTogether) {
    inner->ParentScroll = outer;
    diagonalDrag();
    EXPECT_NEAR(innerContent->anchoredPosition().y, 100.0f, 1e-2f);
    EXPECT_NEAR(outerContent->anchoredPosition().x, -100.0f, 1e-2f)
        << "the parent pages sideways with the same drag";
}

TEST_F(ChildScrollTest, WithoutAParentItIsAPlainScrollView) {
    diagonalDrag();
    EXPECT_NEAR(innerContent->anchoredPosition().y, 100.0f, 1e-2f);
    EXPECT_NEAR(outerContent->anchoredPosition().x, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace qelt::testing

namespace qelt::testing {
namespace {

class TamsuInputFieldTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Image* box = element("field", nullptr, {0, 0}, {400, 80});
        field = box->gameObject()->addComponent<TamsuInputField>();
    }
    // Goes through the real typing path, so the text returned has passed the field's validation.
    // Clearing first keeps the calls independent of each other.
    std::string typed(const std::string& text) {
        field->setText("");
        field->activateInputField();
        engine->inputDriver().typeText(text);
        frame();
        return field->text();
    }
    TamsuInputField* field = nullptr;
};

TEST_F(TamsuInputFieldTest, DefaultPatternsRejectEmojiHalvesAndDingbatsButKeepLettersAndChinese) {
    EXPECT_EQ(field->InputPatternList, (std::vector<std::string>{"[\\u2702-\\u27B0]", "\\p{Cs}"}));
    struct Case {
        char16_t unit;
        bool accepted;
    };
    // Both ends of the range, 0x2702 and 0x27B0, are rejected and 0x27B1 just after it is
    // accepted. The last two units are the halves of a surrogate pair, each rejected by itself.
    const Case cases[] = {{u'a', true},    {u'Z', true},    {u'中', true},  {u'，', true},   {0x2705, false},
                          {0x2702, false}, {0x27B0, false}, {0x27B1, true}, {0xD83D, false}, {0xDE00, false}};
    for (const Case& c : cases)
        EXPECT_EQ(field->TAMSUOnValidateInput("", 0, c.unit) == c.unit, c.accepted)
            << static_cast<int>(c.unit);
    // The first emoji arrives as two surrogate units, both caught by the category pattern; the
    // check mark is U+2705 and falls in the range pattern.
    EXPECT_EQ(typed("名字😀✅ok"), "名字ok") << "typed through the input driver";
    EXPECT_TRUE(field->IsEmojiStr(u"hi 😀")) << "a whole text with a pair matches the half pattern";
    EXPECT_FALSE(field->IsEmojiStr(u"hi 名字"));
    field->AddPattern("[a-z]");
    // Adding the same pattern twice stores it once: 2 + 1 = 3.
    field->AddPattern("[a-z]");
    EXPECT_EQ(field->InputPatternList.size(), 3u);
    EXPECT_EQ(typed("abC"), "C");
    field->RemovePattern("[a-z]");
    // An index past the end changes nothing; the next call removes the range pattern, so the check
    // mark can be typed again.
    field->RemovePatternIndex(5);
    field->RemovePatternIndex(0);
    EXPECT_EQ(field->InputPatternList, (std::vector<std::string>{"\\p{Cs}"}));
    EXPECT_EQ(typed("✅"), "✅");
    field->ClearPatterns();
    EXPECT_EQ(typed("😀✅"), "😀✅") << "without patterns everything is accepted";
    field->AddPattern("([");
    EXPECT_EQ(typed("a"), "a") << "a pattern that does not compile matches nothing";
    // The bad pattern is reported in the log, and typing continues.
    EXPECT_TRUE(logged(LogType::Error, "invalid pattern"));
}

}  // namespace
}  // namespace qelt::testing
