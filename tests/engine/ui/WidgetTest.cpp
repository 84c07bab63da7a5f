/*
 * Drives sliders, buttons, event triggers and images as a user or a script would and checks what
 * they report. Input tests queue a touch, mouse or key action on the input driver, run a frame so
 * that the event system handles it, and then compare recorded events or widget state. The pointer
 * tests share one journal, which handlers append to and take() empties between steps. Fade tests
 * count frames as well, because a tint needs time to arrive. The mesh tests need no frames and
 * read the geometry directly.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "engine/assets/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Sprite.h"

namespace qelt::testing {
namespace {

class SliderTest : public UITest {
protected:
    // A 400-unit bar at the canvas centre: fill area and handle area stretched over it.
    void SetUp() override {
        UITest::SetUp();
        Image* bar = element("bar", nullptr, {0, 0}, {400, 40});
        Image* fillArea = element("fillArea", bar->transform(), {0, 0}, {0, 0});
        stretch(fillArea->rectTransform());
        // Fill starts with no size of its own: the slider gives it its extent by moving its
        // anchors, as the second slider test checks.
        fill = element("fill", fillArea->transform(), {0, 0}, {0, 0});
        Image* handleArea = element("handleArea", bar->transform(), {0, 0}, {0, 0});
        stretch(handleArea->rectTransform());
        handle = element("handle", handleArea->transform(), {0, 0}, {20, 0});
        slider = bar->gameObject()->addComponent<Slider>();
        slider->setFillRect(fill->rectTransform());
        slider->setHandleRect(handle->rectTransform());
        slider->onValueChanged.addListener([this](float v) { changes.push_back(v); });
    }
    // With the anchors on the parent's corners, a size delta of zero makes the rectangle as large
    // as the parent.
    static void stretch(RectTransform* rt) {
        rt->setAnchorMin({0, 0});
        rt->setAnchorMax({1, 1});
        rt->setSizeDelta({0, 0});
    }

    Slider* slider = nullptr;
    Image* fill = nullptr;
    Image* handle = nullptr;
    std::vector<float> changes;
};

TEST_F(SliderTest, ValueIsClampedAndEveryChangeIsReportedOnce) {
    struct Case {
        float min, max;
        bool whole;
        float set;
        float value;
    };
    const Case cases[] = {
        {0, 1, false, 0.5f, 0.5f}, {0, 1, false, -1, 0},  {0, 1, false, 2, 1},
        {0, 10, true, 3.6f, 4},    {0, 10, true, 11, 10}, {-5, 5, false, 0, 0},
    };
    for (const Case& c : cases) {
        slider->setMinValue(c.min);
        slider->setMaxValue(c.max);
        slider->setWholeNumbers(c.whole);
        changes.clear();
        slider->setValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.value) << c.set;
    }
    slider->setWholeNumbers(false);
    slider->setMinValue(0);
    slider->setMaxValue(1);
    // Whatever the range setters reported is dropped here, so the list holds only the four calls
    // below. The last one asks for 7 and must report the clamped 1, not the number passed in.
    changes.clear();
    slider->setValue(0.25f);
    slider->setValue(0.25f);
    slider->setValueWithoutNotify(0.75f);
    slider->setValue(7);
    EXPECT_EQ(changes, (std::vector<float>{0.25f, 1.0f})) << "no event for the same value or without notify";
}

TEST_F(SliderTest, FillAndHandleFollowTheValueAndPressingOnTheBarSetsIt) {
    slider->setValue(0.3f);
    EXPECT_FLOAT_EQ(fill->rectTransform()->anchorMax().x, 0.3f);
    EXPECT_FLOAT_EQ(fill->rectTransform()->anchorMin().x, 0.0f);
    EXPECT_FLOAT_EQ(handle->rectTransform()->anchorMin().x, 0.3f);
    // 0.3 of the 400-unit bar is 120 units.
    EXPECT_NEAR(fill->rectTransform()->rect().width, 120.0f, 1e-3f);
    slider->setDirection(Slider::Direction::RightToLeft);
    // From right to left the fill hangs on the right end, so its left edge lies at 1 - 0.3 = 0.7.
    EXPECT_FLOAT_EQ(fill->rectTransform()->anchorMin().x, 0.7f);
    slider->setDirection(Slider::Direction::LeftToRight);

    changes.clear();
    // Bar spans screen x 340..740; a press at 440 is a quarter along, then a drag to 640.
    engine->inputDriver().touchBegin(0, {440, 960});
    frame();
    EXPECT_NEAR(slider->value(), 0.25f, 1e-4f);
    engine->inputDriver().touchMove(0, {640, 960});
    frame();
    EXPECT_NEAR(slider->value(), 0.75f, 1e-4f);
    engine->inputDriver().touchMove(0, {900, 960});
    frame();
    EXPECT_FLOAT_EQ(slider->value(), 1.0f) << "dragging past the end clamps";
    engine->inputDriver().touchEnd(0);
    frame();
    // One change each for the press and the two moves; lifting the finger adds none.
    EXPECT_EQ(changes.size(), 3u);
}

// Writes every event it receives into a journal.
class Probe : public Behaviour,
              public IPointerEnterHandler,
              public IPointerExitHandler,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler,
              public IDropHandler,
              public IScrollHandler {
    QELT_OBJECT(Probe)
public:
    // The journal is held by reference and must outlive the probe, so it belongs to the fixture.
    // Probes on several objects can share it, which records the order of events between them.
    explicit Probe(std::vector<std::string>& journal) : journal_(journal) {}
    void OnPointerEnter(const std::shared_ptr<PointerEventData>&) override { note("enter"); }
    void OnPointerExit(const std::shared_ptr<PointerEventData>&) override { note("exit"); }
    void OnPointerDown(const std::shared_ptr<PointerEventData>&) override { note("down"); }
    void OnPointerUp(const std::shared_ptr<PointerEventData>&) override { note("up"); }
    void OnPointerClick(const std::shared_ptr<PointerEventData>& e) override {
        // The click count goes into the entry, so a double click reads as "click2".
        note("click" + std::to_string(e->clickCount));
    }
    void OnBeginDrag(const std::shared_ptr<PointerEventData>&) override { note("beginDrag"); }
    void OnDrag(const std::shared_ptr<PointerEventData>&) override { note("drag"); }
    void OnEndDrag(const std::shared_ptr<PointerEventData>&) override { note("endDrag"); }
    void OnDrop(const std::shared_ptr<PointerEventData>&) override { note("drop"); }
    void OnScroll(const std::shared_ptr<PointerEventData>&) override { note("scroll"); }

private:
    // Entries have the form "object.event", which tells apart the probes that share a journal.
    void note(const std::string& what) { journal_.push_back(name() + "." + what); }
    std::vector<std::string>& journal_;
};

class PointerEventTest : public UITest {
protected:
    // Hands over what was recorded and leaves the journal empty, so each comparison covers only
    // the events since the last call.
    std::vector<std::string> take() { return std::exchange(journal, {}); }
    std::vector<std::string> journal;
};

using Journal = std::vector<std::string>;

TEST_F(PointerEventTest, TapClicksWhatWasPressedAndReleasedOn) {
    // a spans screen x 340..540, b spans 540..740.
    element("a", nullptr, {-100, 0}, {200, 200})->gameObject()->addComponent<Probe>(journal);
    element("b", nullptr, {100, 0}, {200, 200})->gameObject()->addComponent<Probe>(journal);
    tap({400, 960});
    EXPECT_EQ(take(), (Journal{"a.enter", "a.down", "a.up", "a.click1", "a.exit"}));
    // The same short gap makes mouse presses count up in the next test, so it is the finger and
    // not the time that keeps this at click1.
    clock->advance(0.1);
    tap({400, 960});
    EXPECT_EQ(take(), (Journal{"a.enter", "a.down", "a.up", "a.click1", "a.exit"}))
        << "a finger's record ends with it, so touches do not count up";

    // Pressed on a, lifted over b, 9 px away: below the drag threshold, and no click.
    engine->inputDriver().touchBegin(0, {535, 960});
    frame();
    engine->inputDriver().touchMove(0, {544, 960});
    frame();
    engine->inputDriver().touchEnd(0);
    frame();
    // The up event goes to a, which was pressed, although the finger is over b by then. No drag
    // events appear because 544 - 535 = 9 stays under the threshold.
    EXPECT_EQ(take(), (Journal{"a.enter", "a.down", "a.exit", "b.enter", "a.up", "b.exit"}));
}

TEST_F(PointerEventTest, QuickMousePressesOnTheSameObjectCountUp) {
    engine->input().setMousePresent(true);
    element("a", nullptr, {0, 0}, {200, 200})->gameObject()->addComponent<Probe>(journal);
    // Each gap follows its click, so 0.1 s separates the first three clicks and 0.5 s passes
    // before the fourth one after the loop.
    for (double gap : {0.1, 0.1, 0.5}) {
        engine->inputDriver().click({540, 960});
        frame();
        frame();
        clock->advance(gap);
    }
    Journal clicks;
    // The first click also brings an enter event, so only click entries are kept for the
    // comparison.
    for (const std::string& e : take())
        if (e.find("click") != std::string::npos) clicks.push_back(e);
    EXPECT_EQ(clicks, (Journal{"a.click1", "a.click2", "a.click3"}));
    engine->inputDriver().click({540, 960});
    frame();
    frame();
    EXPECT_EQ(take(), (Journal{"a.down", "a.up", "a.click1"})) << "0.5 s later it starts again";
}

TEST_F(PointerEventTest, DragBeginsPastTheThresholdAndDropsOnTheTarget) {
    element("source", nullptr, {-200, 0}, {100, 100})->gameObject()->addComponent<Probe>(journal);
    element("target", nullptr, {200, 0}, {100, 100})->gameObject()->addComponent<Probe>(journal);
    // The source covers x 290..390 and the target 690..790, with both pointer positions of the
    // first step inside the source.
    engine->inputDriver().touchBegin(0, {340, 960});
    frame();
    engine->inputDriver().touchMove(0, {345, 960});
    frame();
    EXPECT_EQ(take(), (Journal{"source.enter", "source.down"})) << "5 px is below the 10 px threshold";
    engine->inputDriver().touchMove(0, {740, 960});
    frame();
    // The hover change is reported before the drag begins, and the first drag event comes in the
    // same frame as beginDrag.
    EXPECT_EQ(take(), (Journal{"source.exit", "target.enter", "source.beginDrag", "source.drag"}));
    engine->inputDriver().touchEnd(0);
    frame();
    // The drop reaches the object under the finger while up and endDrag stay with the source. The
    // drop comes before endDrag, so the target can act while the source still counts as dragged.
    EXPECT_EQ(take(), (Journal{"source.up", "target.drop", "source.endDrag", "target.exit"}));
}

TEST_F(PointerEventTest, MouseHoverAndScrollAndHandlersFoundOnParents) {
    engine->input().setMousePresent(true);
    Image* panel = element("panel", nullptr, {0, 0}, {400, 400});
    panel->gameObject()->addComponent<Probe>(journal);
    // The icon lies over the middle of the panel at x 515..565, so the pointer at 540 is on the
    // icon and events climb to the panel from there.
    Image* icon = element("icon", panel->transform(), {0, 0}, {50, 50});
    engine->inputDriver().mouseMove({540, 960});
    frame();
    EXPECT_EQ(take(), (Journal{"panel.enter"})) << "the icon has no handler; enter reaches its parent";
    engine->inputDriver().scroll({0, 1});
    frame();
    EXPECT_EQ(take(), (Journal{"panel.scroll"}));
    engine->inputDriver().click({540, 960});
    frame();
    frame();
    EXPECT_EQ(take(), (Journal{"panel.down", "panel.up", "panel.click1"}));
    icon->gameObject()->addComponent<Probe>(journal);
    engine->inputDriver().mouseMove({541, 960});
    frame();
    EXPECT_EQ(take(), (Journal{})) << "the hover target stays the icon object";
    engine->inputDriver().mouseMove({100, 100});
    frame();
    // The new probe gets an exit without ever having had an enter, since the pointer was already
    // on the icon when it was added. Exits run from the child up to its parent.
    EXPECT_EQ(take(), (Journal{"icon.exit", "panel.exit"}));
}

TEST_F(PointerEventTest, ButtonClicksOnceAndNotWhenNotInteractable) {
    Image* img = element("ok", nullptr, {0, 0}, {200, 100});
    auto* button = img->gameObject()->addComponent<Button>();
    // This is a copy, so the shorter fade counts only once setColors hands it back. With no fade
    // the tint can be compared exactly after one frame.
    ColorBlock instant = button->colors();
    instant.fadeDuration = 0.0f;  // the fade over time has a test of its own
    button->setColors(instant);
    int clicks = 0;
    button->onClick.addListener([&] { ++clicks; });
    engine->inputDriver().touchBegin(0, {540, 960});
    frame();
    EXPECT_EQ(img->canvasRendererColor(), button->colors().pressedColor);
    EXPECT_EQ(eventSystem->currentSelectedGameObject(), img->gameObject());
    engine->inputDriver().touchEnd(0);
    frame();
    EXPECT_EQ(clicks, 1);
    button->setInteractable(false);
    // No frame runs before this check: with a zero fade the disabled tint must be there as soon as
    // the call returns.
    EXPECT_EQ(img->canvasRendererColor(), button->colors().disabledColor);
    tap({540, 960});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerEventTest, TintsFadeOverTheirDurationOnRealTimeAndPicturesSwapAtOnce) {
    Image* img = element("ok", nullptr, {0, 0}, {200, 100});
    auto* button = img->gameObject()->addComponent<Button>();
    engine->time().setTimeScale(0.0);  // a paused game still fades its buttons
    const ColorBlock& colors = button->colors();
    ASSERT_FLOAT_EQ(colors.fadeDuration, 0.1f);
    engine->inputDriver().touchBegin(0, {540, 960});
    frame();
    EXPECT_TRUE(img->isFading());
    EXPECT_NE(img->canvasRendererColor(), colors.pressedColor) << "the tint does not jump";
    // The default frames last about 0.02 s, as the halving of a one-second fade in 25 frames
    // further down shows. Three of them leave the 0.1 s fade under way, and four more take it past
    // its end.
    frames(2);
    const Color mid = img->canvasRendererColor();
    EXPECT_LT(mid.r, colors.normalColor.r);
    EXPECT_GT(mid.r, colors.pressedColor.r);
    frames(4);
    EXPECT_FALSE(img->isFading());
    EXPECT_EQ(img->canvasRendererColor(), colors.pressedColor);
    // Released half way through the fade back: the next fade starts from where it got to.
    engine->inputDriver().touchEnd(0);
    frame();
    frame();
    // Two frames into the fade back the colour is somewhere between pressed and its goal. It is
    // kept to show that the fade to the disabled tint starts near it and does not jump.
    const Color back = img->canvasRendererColor();
    EXPECT_GT(back.r, colors.pressedColor.r);
    button->setInteractable(false);
    frame();
    EXPECT_LT(std::abs(img->canvasRendererColor().a - back.a), 0.5f) << "disabling fades too";
    frames(6);
    EXPECT_EQ(img->canvasRendererColor(), colors.disabledColor);

    // A fade on the game's clock waits while the game is paused.
    img->crossFadeAlpha(0.0f, 1.0f, false);
    frames(10);
    EXPECT_FLOAT_EQ(img->canvasRendererColor().a, colors.disabledColor.a);
    engine->time().setTimeScale(1.0);
    // About 25 x 0.02 = 0.5 s of game time takes the one-second fade half way down from the
    // disabled alpha.
    frames(25);
    EXPECT_NEAR(img->canvasRendererColor().a, colors.disabledColor.a * 0.5f, 0.03f);
    EXPECT_FLOAT_EQ(img->canvasRendererColor().r, colors.disabledColor.r) << "an alpha fade keeps the colour";

    // Sprite swap: the state's picture at once, the image's own back on release.
    Image* icon = element("icon", nullptr, {0, -300}, {100, 100});
    auto* swap = icon->gameObject()->addComponent<Button>();
    auto pressed = Sprite::create(std::make_shared<Texture2D>(4, 4, "down"), Rect(0, 0, 4, 4));
    SpriteState states;
    // Only the pressed state gets a picture. After release the button is in a state without one,
    // so the override is cleared and the image's own sprite counts again.
    states.pressedSprite = pressed;
    swap->setSpriteState(states);
    swap->setTransition(Selectable::Transition::SpriteSwap);
    // The icon sits 300 below the canvas centre, at y 960 - 300 = 660, clear of the first button.
    engine->inputDriver().touchBegin(0, {540, 660});
    frame();
    EXPECT_EQ(icon->overrideSprite(), pressed);
    engine->inputDriver().touchEnd(0);
    frame();
    EXPECT_EQ(icon->overrideSprite(), nullptr);
}

TEST_F(PointerEventTest, AFadeStopsWhereItWasWhenItsGraphicIsDisabledAndDoesNotResume) {
    // Both ways of switching the image off run through the same steps, because either one must end
    // the fade.
    const std::pair<const char*, void (*)(Image*, bool)> ways[] = {
        {"component", [](Image* g, bool on) { g->setEnabled(on); }},
        {"scene object", [](Image* g, bool on) { g->gameObject()->setActive(on); }},
    };
    for (const auto& [name, setOn] : ways) {
        Image* img = element("fading", nullptr, {0, 0}, {100, 100});
        img->crossFadeAlpha(0.0f, 1.0f, true);
        // Two frames of 0.25 s are half of the one-second fade, so alpha has gone from 1 to 0.5.
        frames(2, 0.25);
        const float where = img->canvasRendererColor().a;
        EXPECT_NEAR(where, 0.5f, 1e-4f) << name;
        setOn(img, false);
        EXPECT_FALSE(img->isFading()) << name;
        frames(2, 0.25);
        setOn(img, true);
        // A whole second passes after enabling, enough to finish the old fade if it had only been
        // paused.
        frames(4, 0.25);
        EXPECT_FALSE(img->isFading()) << name;
        EXPECT_FLOAT_EQ(img->canvasRendererColor().a, where) << name << ": enabling again does not resume it";
        // The new fade covers the remaining 0.5 in its own full second, which four frames of 0.25
        // s complete.
        img->crossFadeAlpha(0.0f, 1.0f, true);
        frames(4, 0.25);
        EXPECT_FLOAT_EQ(img->canvasRendererColor().a, 0.0f) << name << ": a new fade starts from there";
        destroy(img->gameObject());
    }
}

TEST_F(PointerEventTest, EventTriggerRunsTheEntriesOfEachKindInOrder) {
    Image* img = element("t", nullptr, {0, 0}, {200, 100});
    auto* trigger = img->gameObject()->addComponent<EventTrigger>();
    auto entry = [&](EventTriggerType kind, std::string label) {
        auto e = std::make_shared<EventTrigger::Entry>();
        e->eventID = kind;
        // The label is captured by value because the listener runs long after this helper has
        // returned.
        e->callback.addListener(
            [this, label](const std::shared_ptr<BaseEventData>&) { journal.push_back(label); });
        trigger->triggers().push_back(e);
    };
    entry(EventTriggerType::PointerClick, "click1");
    entry(EventTriggerType::PointerDown, "down");
    entry(EventTriggerType::PointerClick, "click2");
    entry(EventTriggerType::Select, "select");
    tap({540, 960});
    EXPECT_EQ(take(), (Journal{"down", "click1", "click2"})) << "nothing selects a plain element";
    // Selecting sends the event at once, so no frame is needed before the journal is read.
    eventSystem->setSelectedGameObject(img->gameObject());
    EXPECT_EQ(take(), Journal{"select"});
}

TEST_F(PointerEventTest, AHandlerThatThrowsIsLoggedAndTheOthersRun) {
    Image* img = element("t", nullptr, {0, 0}, {200, 100});
    auto* first = img->gameObject()->addComponent<EventTrigger>();
    // The second trigger sits on the same object, so both are offered the same click and the
    // exception from the first must not keep it from the other.
    auto* second = img->gameObject()->addComponent<EventTrigger>();
    auto add = [](EventTrigger* t, std::function<void()> fn) {
        auto e = std::make_shared<EventTrigger::Entry>();
        e->eventID = EventTriggerType::PointerClick;
        e->callback.addListener([fn](const std::shared_ptr<BaseEventData>&) { fn(); });
        t->triggers().push_back(e);
    };
    add(first, [] { throw std::runtime_error("script failed"); });
    bool ran = false;
    add(second, [&] { ran = true; });
    tap({540, 960});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(logged(LogType::Exception, "script failed"));
}

TEST_F(PointerEventTest, ArrowKeysMoveTheSelectionAndReturnAndEscapeGoToIt) {
    auto* left = element("left", nullptr, {-200, 0}, {100, 100})->gameObject()->addComponent<Button>();
    auto* right = element("right", nullptr, {200, 0}, {100, 100})->gameObject()->addComponent<Button>();
    right->onClick.addListener([this] { journal.push_back("right.click"); });
    auto entry = std::make_shared<EventTrigger::Entry>();
    entry->eventID = EventTriggerType::Cancel;
    entry->callback.addListener(
        [this](const std::shared_ptr<BaseEventData>&) { journal.push_back("right.cancel"); });
    // The cancel entry sits on the right button's object. It can run only if the selection has
    // moved there, since Escape goes to the selected object.
    right->gameObject()->addComponent<EventTrigger>()->triggers().push_back(entry);
    // The tap gives the arrow key a selected object to start from. The left button writes nothing
    // to the journal, so the final comparison sees only the keys' work.
    tap({340, 960});
    EXPECT_EQ(eventSystem->currentSelectedGameObject(), left->gameObject());
    engine->inputDriver().keyPress(KeyCode::RightArrow);
    frame();
    EXPECT_EQ(eventSystem->currentSelectedGameObject(), right->gameObject());
    EXPECT_EQ(right->currentSelectionState(), Selectable::SelectionState::Selected);
    EXPECT_EQ(left->currentSelectionState(), Selectable::SelectionState::Normal);
    // A frame passes between one key and the next, so that each press is handled by itself.
    frame();
    engine->inputDriver().keyPress(KeyCode::Return);
    frame();
    frame();
    engine->inputDriver().keyPress(KeyCode::Escape);
    frame();
    EXPECT_EQ(take(), (Journal{"right.click", "right.cancel"}));
}

class MeshTest : public UITest {};

TEST_F(MeshTest, ImagesBuildTheirQuadsFromRectangleSpriteAndFill) {
    auto texture = std::make_shared<Texture2D>(64, 32, "atlas");
    auto sprite = Sprite::create(texture, Rect(16, 0, 32, 32), {0.5f, 0.5f}, 100, Vector4(8, 8, 8, 8));
    Image* img = element("img", nullptr, {0, 0}, {200, 100});
    img->setColor(Color(1, 0, 0, 1));
    // Reads the mesh anew on each call, so every comparison sees the effect of the setters just
    // before it. The order is bottom left, top left, top right, bottom right.
    auto positions = [&] {
        std::vector<Vector2> out;
        for (const UIVertex& v : img->mesh().vertices) out.emplace_back(v.position.x, v.position.y);
        return out;
    };
    EXPECT_EQ(positions(), (std::vector<Vector2>{{-100, -50}, {-100, 50}, {100, 50}, {100, -50}}));
    EXPECT_EQ(img->mesh().indices, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(img->mesh().vertices[0].color, Color32(255, 0, 0, 255));

    img->setSprite(sprite);
    // The sprite takes pixels 16..48 of a texture 64 wide, so u runs from 16 / 64 = 0.25 to 48 /
    // 64 = 0.75. Vertices 0 and 2 are opposite corners and show both ends.
    EXPECT_NEAR(img->mesh().vertices[0].uv0.x, 0.25f, 1e-6f) << "the sprite's part of the texture";
    EXPECT_NEAR(img->mesh().vertices[2].uv0.x, 0.75f, 1e-6f);
    img->setType(Image::Type::Sliced);
    EXPECT_EQ(img->mesh().vertices.size(), 36u) << "nine quads";
    // Vertex 4 begins the second quad, which starts above the bottom border at -50 + 8 = -42.
    EXPECT_NEAR(img->mesh().vertices[4].position.y, -42.0f, 1e-4f) << "the border stays 8 units";
    img->setFillCenter(false);
    // Without the centre quad eight remain, with four vertices each.
    EXPECT_EQ(img->mesh().vertices.size(), 32u);
    img->setType(Image::Type::Filled);
    img->setFillMethod(Image::FillMethod::Horizontal);
    img->setFillAmount(0.25f);
    // A quarter of 200 units is 50, measured from the left edge; with origin 1 the same 50 units
    // lie at the right edge.
    EXPECT_EQ(positions(), (std::vector<Vector2>{{-100, -50}, {-100, 50}, {-50, 50}, {-50, -50}}));
    img->setFillOrigin(1);
    EXPECT_EQ(positions(), (std::vector<Vector2>{{50, -50}, {50, 50}, {100, 50}, {100, -50}}));
    img->setFillAmount(0);
    EXPECT_TRUE(img->mesh().vertices.empty());

    img->setType(Image::Type::Simple);
    img->setNativeSize();
    EXPECT_EQ(img->rectTransform()->sizeDelta(), Vector2(32, 32));
    RawImage* raw = element<RawImage>("raw", nullptr, {0, 0}, {10, 10});
    raw->setTexture(texture);
    raw->setUvRect(Rect(0, 0, 0.5f, 1));
    raw->setNativeSize();
    // The native size counts only the part the UV rectangle shows: 0.5 x 64 by 1 x 32 pixels.
    EXPECT_EQ(raw->rectTransform()->sizeDelta(), Vector2(32, 32));
    EXPECT_NEAR(raw->mesh().vertices[2].uv0.x, 0.5f, 1e-6f);
}

}  // namespace
}  // namespace qelt::testing
