/*
 * Checks the components that turn pointer and life-cycle events into callbacks: clicks with a
 * sound, hover, press, drag and drop, raw trigger entries, double clicks, long presses and the
 * steps of an object's life. Most callbacks and the sound hook write to one journal, so a test
 * compares the whole sequence of events, including what must not appear. Tests drive simulated
 * input, step frames and collect the journal with take(), which empties it. Click and long-press
 * times come from the engine clock, so the number and length of frames are part of the expected
 * values.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "src/ui/LongPressHandler.h"
#include "src/ui/UIClickHandler.h"
#include "src/ui/UIEventListener.h"
#include "src/ui/UIHostHooks.h"
#include "src/ui/UILifeEventListener.h"

#include "engine/assets/GameObjectTemplate.h"

namespace qelt::testing {
namespace {

// Listener tests hear the click-sound hook and can switch the host's quitting flag.
class ListenerTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The hooks are static and capture this fixture, so TearDown has to clear them before it
        // dies.
        UIHostHooks::UIClickSound = [this](const std::string& sound, const std::string& name) {
            journal.push_back("sound:" + sound + "@" + name);
        };
        UIHostHooks::IsQuitApp = [this] { return quitting; };
        button = element("btn", nullptr, {0, 0}, {200, 100})->gameObject();
    }
    void TearDown() override {
        // The engine goes first, while the hooks are still set, because objects destroyed on the
        // way may call them.
        UITest::TearDown();
        UIHostHooks::UIClickSound = nullptr;
        UIHostHooks::IsQuitApp = nullptr;
    }
    std::vector<std::string> take() { return std::exchange(journal, {}); }
    double now() const { return engine->time().time(); }
    void note(const std::string& what) { journal.push_back(what); }

    // Declared first: teardown of the engine may still write into it.
    std::vector<std::string> journal;
    // Read through the IsQuitApp hook at the time of the call, so a test can flip it midway.
    bool quitting = false;
    GameObject* button = nullptr;
};

using Journal = std::vector<std::string>;
// Screen position of the button's centre.
const Vector2 kCentre{540, 960};

TEST_F(ListenerTest, ClickPlaysTheSoundThenRunsOnClickAndNothingWithoutOnClick) {
    UIEventListener* listener = UIEventListener::Get(button, "tick");
    EXPECT_EQ(UIEventListener::Get(button), listener) << "Get returns the one already there";
    EXPECT_EQ(listener->Sound, "tick") << "a null sound keeps the old one";
    tap(kCentre);
    EXPECT_EQ(take(), Journal{}) << "no onClick: no sound either";
    listener->AddClickEvent([this](const std::shared_ptr<PointerEventData>&) { note("click"); });
    tap(kCentre);
    EXPECT_EQ(take(), (Journal{"sound:tick@btn", "click"}));
    UIHostHooks::UIClickSound = nullptr;
    tap(kCentre);
    EXPECT_EQ(take(), Journal{"click"}) << "an unset hook just means no sound";
}

TEST_F(ListenerTest, HoverPressDragAndDropBecomeTypedCallbacksWithoutSound) {
    UIEventListener* source = UIEventListener::Get(button);
    source->onHover.addListener(
        [this](bool in, const std::shared_ptr<PointerEventData>&) { note(in ? "hover+" : "hover-"); });
    source->AddPressEvent(
        [this](bool down, const std::shared_ptr<PointerEventData>&) { note(down ? "press+" : "press-"); });
    // The phase is 0 when the drag begins, 1 while it moves and 2 when it ends.
    source->onDrag.addListener([this](std::int32_t phase, const std::shared_ptr<PointerEventData>&) {
        note("drag" + std::to_string(phase));
    });
    GameObject* target = element("target", nullptr, {0, 400}, {200, 100})->gameObject();
    UIEventListener::Get(target)->onDrop.addListener(
        [this](const std::shared_ptr<PointerEventData>& e) { note("drop:" + e->pointerDrag->name()); });
    engine->inputDriver().touchBegin(0, kCentre);
    frame();
    // 960 + 400 is the centre of the target. This one move leaves the button and begins the drag,
    // which gives hover-, drag0 and drag1.
    engine->inputDriver().touchMove(0, {540, 1360});
    frame();
    engine->inputDriver().touchEnd(0);
    frame();
    // On release the drop comes before the end of the drag, so the drop callback can still read
    // the dragged object from pointerDrag.
    EXPECT_EQ(take(),
              (Journal{"hover+", "press+", "hover-", "drag0", "drag1", "press-", "drop:btn", "drag2"}));
}

TEST_F(ListenerTest, RawEntriesOfHandledKindsNeverRunAndOthersRunAsUsual) {
    engine->input().setMousePresent(true);
    UIEventListener* listener = UIEventListener::Get(button);
    // The listener handles clicks itself, so an entry of this kind is kept but not run, even
    // though the button is clicked below.
    listener->AddEventRaw(4, [this](const std::shared_ptr<BaseEventData>&) { note("raw click"); });
    listener->AddEventRaw(7, [this](const std::shared_ptr<BaseEventData>&) { note("raw scroll"); });
    engine->inputDriver().mouseMove(kCentre);
    frame();
    engine->inputDriver().click(kCentre);
    frame();
    frame();
    engine->inputDriver().scroll({0, 1});
    frame();
    engine->inputDriver().scroll({0, -1});
    frame();
    // One entry for each scroll, whatever its direction, and nothing from the click.
    EXPECT_EQ(take(), (Journal{"raw scroll", "raw scroll"}));
}

TEST_F(ListenerTest, RemoveEventRawTakesOutEveryEntryOfTheKindAndKeepsTheOrderOfTheRest) {
    UIEventListener* listener = UIEventListener::Get(button);
    int shared = 0;
    auto add = [&](int kind) {
        listener->AddEventRaw(kind, [&shared](const std::shared_ptr<BaseEventData>&) { ++shared; });
    };
    // Kind 9 stands first, in the middle and near the end, so removal must go through the whole
    // list; 7, 10 and 8 remain in that order.
    for (int kind : {9, 7, 9, 10, 9, 8}) add(kind);
    // This copy of the shared pointer keeps the entry alive after its removal, so its callbacks
    // can still be inspected.
    std::shared_ptr<EventTrigger::Entry> firstSelect = listener->triggers()[0];
    listener->RemoveEventRaw(9);
    std::vector<int> kinds;
    for (const auto& e : listener->triggers()) kinds.push_back(static_cast<int>(e->eventID));
    EXPECT_EQ(kinds, (std::vector<int>{7, 10, 8}));
    EXPECT_TRUE(firstSelect->callback.empty()) << "a removed entry loses its callbacks";
    listener->RemoveAllEventRaw();
    EXPECT_TRUE(listener->triggers().empty());
}

// Notes each click together with the engine time, so the tests can check when a click is reported
// as well as whether it is.
class ClickHandlerTest : public ListenerTest {
protected:
    // withDouble decides the timing: once a double-click callback exists, a single click has to
    // wait until no second one can follow.
    UIClickHandler* handler(bool withDouble) {
        UIClickHandler* h = UIClickHandler::Get(button, "pop");
        h->AddClickEvent(
            [this](const std::shared_ptr<PointerEventData>&) { note("single@" + std::to_string(now())); });
        if (withDouble)
            h->onDoublePointerClick.addListener([this](const std::shared_ptr<PointerEventData>&) {
                note("double@" + std::to_string(now()));
            });
        return h;
    }
    // Frames of 10 ms until `seconds` have passed.
    void wait(double seconds) {
        // The small margin absorbs rounding in the repeated additions of 0.01, which could
        // otherwise add a frame and shift the expected times.
        for (double t = 0; t < seconds - 1e-9; t += 0.01) frame(0.01);
    }
};

TEST_F(ClickHandlerTest, TwoClicksWithinAQuarterSecondAreOneDoubleClick) {
    handler(true);
    frame(0.01);
    tap(kCentre);  // pressed at 0.03, clicked at 0.05
    wait(0.15);
    tap(kCentre);  // pressed at 0.22, 0.19 s after the first press; clicked at 0.24
    wait(0.5);
    // The first click was due at 0.05 + 0.25 = 0.30, but the second arrives at 0.24 and takes its
    // place.
    EXPECT_EQ(take(), Journal{"double@0.240000"}) << "no sound, and the pending single click is dropped";
}

TEST_F(ClickHandlerTest, ClicksFurtherApartAreEachReportedAQuarterSecondLate) {
    handler(true);
    frame(0.01);
    tap(kCentre);  // pressed at 0.03, clicked at 0.05
    wait(0.26);
    tap(kCentre);  // pressed at 0.33, 0.3 s after the first press; clicked at 0.35
    wait(0.5);
    // The report comes 0.25 s after the click, 0.05 giving 0.30 and 0.35 giving 0.60, while the
    // distance between the clicks is measured from press to press.
    EXPECT_EQ(take(), (Journal{"sound:pop@btn", "single@0.300000", "sound:pop@btn", "single@0.600000"}));
}

TEST_F(ClickHandlerTest, WithoutADoubleClickCallbackTheClickIsReportedAtOnce) {
    handler(false);
    frame(0.01);
    tap(kCentre);
    // Reported at 0.05, the time of the click itself, since there is no double click to wait for.
    EXPECT_EQ(take(), (Journal{"sound:pop@btn", "single@0.050000"}));
}

TEST_F(ClickHandlerTest, RemoveAllHandlerDropsTheCallbacksAndTheComponent) {
    UIClickHandler* h = handler(true);
    Ref<UIClickHandler> ref(h);
    h->RemoveAllHandler();
    // The component is gone as soon as the call returns, without a frame in between, so h must not
    // be used from here on.
    EXPECT_FALSE(ref);
    EXPECT_EQ(button->getComponent<UIClickHandler>(), nullptr);
    tap(kCentre);
    // Longer than the 0.25 s delay, so a single click still pending would show up.
    wait(0.3);
    EXPECT_EQ(take(), Journal{});
}

TEST_F(ListenerTest, LongPressFiresOnceAfterHalfASecondAndNotWhenReleasedBefore) {
    LongPressHandler* h = LongPressHandler::Get(button, nullptr);
    EXPECT_TRUE(h->IsEmpty());
    h->onLongPressClick.addListener([this](const std::shared_ptr<PointerEventData>& e) {
        note("long@" + std::to_string(now()) + " from " + e->pressPosition.toString());
    });
    struct Case {
        double hold;
        Journal expected;
    };
    // The press fires at 0.5 s: a hold of 0.6 s passes that mark and one of 0.4 s does not.
    const Case cases[] = {
        {0.6, {"long@0.500000 from (540.0, 960.0)"}},
        {0.4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        engine->inputDriver().touchBegin(0, kCentre);
        frame(0.01);
        const double pressed = now();
        while (now() < pressed + c.hold - 1e-9) frame(0.01);
        engine->inputDriver().touchEnd(0);
        frame(0.01);
        // Another second after the release, so a late or repeated report would still be caught.
        for (int i = 0; i < 100; ++i) frame(0.01);
        // An entry starts with "long@", so the time begins at its sixth character, and the
        // conversion to a number stops at the space before "from".
        Journal got = take();
        // Times are relative to the press, which moves with each case.
        if (!got.empty())
            got[0] = "long@" + std::to_string(std::stod(got[0].substr(5)) - pressed) +
                     got[0].substr(got[0].find(" from"));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ListenerTest, LifeListenerReportsTheStepsAndGoesQuietWhileQuitting) {
    auto attach = [this](GameObject* go) {
        // Get adds the component, which is enabled before the callbacks below are attached; that
        // is why the first journal begins with start and has no enable before it.
        UILifeEventListener* l = UILifeEventListener::Get(go);
        EXPECT_EQ(UILifeEventListener::Get(go), l);
        l->onStart.addListener([this](GameObject* g) { note("start:" + g->name()); });
        l->onEnable.addListener([this](GameObject* g) { note("enable:" + g->name()); });
        l->onDisable.addListener([this](GameObject* g) { note("disable:" + g->name()); });
        l->onDestroy.addListener([this](GameObject* g) { note("destroy:" + g->name()); });
        return l;
    };
    attach(button);
    frame();
    button->setActive(false);
    button->setActive(true);
    destroy(button);
    // Destroying an active object disables it first, hence the second disable.
    EXPECT_EQ(take(), (Journal{"start:btn", "disable:btn", "enable:btn", "disable:btn", "destroy:btn"}));

    GameObject* panel = element("panel", nullptr, {0, 0}, {10, 10})->gameObject();
    UILifeEventListener* l = attach(panel);
    frame();
    // Discards the panel's start entry, so the last check sees only what happens while quitting.
    take();
    quitting = true;
    engine->application().quit();
    frame();
    EXPECT_TRUE(engine->frameLoop().ended());
    // The callbacks are still attached after the loop has ended, so the silence below is not due
    // to lost listeners.
    EXPECT_EQ(l->onStart.listenerCount(), 1u);
    engine.reset();  // the scenes go, and with them the panel
    EXPECT_EQ(take(), Journal{}) << "no disable or destroy callback once quitting";
}

// Both listener types have a Sound field, so each must receive its own value from the template and
// not the other's.
TEST_F(ListenerTest, TemplatesCarryListenersWithTheirSettings) {
    GameObjectTemplate templ("Item", R"({"rect": true, "transform": {"sizeDelta": [100, 100]},
        "components": [{"type": "Image", "fields": {"color": [0, 1, 0, 1]}},
                       {"type": "UIEventListener", "fields": {"Sound": "pick"}},
                       {"type": "LongPressHandler", "fields": {"Sound": "hold"}}]})");
    GameObject* item = templ.instantiate(canvas->transform());
    ASSERT_TRUE(item) << templ.lastError();
    EXPECT_EQ(templ.lastError(), "");
    EXPECT_EQ(item->getComponent<UIEventListener>()->Sound, "pick");
    EXPECT_EQ(item->getComponent<LongPressHandler>()->Sound, "hold");
    EXPECT_EQ(item->getComponent<Image>()->color(), Color(0, 1, 0, 1));
}

}  // namespace
}  // namespace qelt::testing
