/*
 * Tests how behaviours on scene objects reach Lua: the settings text built from reflected fields,
 * the calls into a class's Lua table, and the components that forward physics, drag, pointer,
 * animation and destroy events to script functions. Two sample behaviours supply the fields to
 * serialise. Most tests start a host with a small recorder script, drive the C++ side, then
 * compare the text the recorder collected, so both the set of calls and their order are checked.
 * Host and quit flag decide whether anything is called, and tests that change them do so midway on
 * purpose.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/reflect/Registry.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/ui/ExecuteEvents.h"
#include "src/luahost/AnimationEvt.h"
#include "src/luahost/CollisionEvent2D.h"
#include "src/luahost/CollisionEvent3D.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/GoEventListener.h"
#include "src/luahost/IDragEvent.h"
#include "src/luahost/IPointerEvent.h"
#include "src/luahost/LuaBehaviour.h"
#include "src/luahost/TriggerEvent2D.h"
#include "src/luahost/TriggerEvent3D.h"
#include "tests/src/luahost/HostFixture.h"

namespace qelt::test {

// The settings of the usual example.
class SampleLight : public LuaBehaviour {
    QELT_OBJECT(SampleLight)
public:
    // These defaults are spelled out in the expected text `Length=2.5,Flag=true,Tag=[[a]]`, so a
    // change here must be made in the assertions too. Tag also ends each journal entry, which
    // tells instances apart.
    float Length = 2.5f;
    bool Flag = true;
    std::string Tag = "a";
};

// The gap between 0 and 3 leaves values that have no name; SampleGrass uses 7 for that case.
enum class Shade { Soft = 0, Hard = 3 };

// One field of every kind the settings text knows, and some it leaves out.
class SampleGrass : public LuaBehaviour {
    QELT_OBJECT(SampleGrass)
public:
    int Count = -3;
    double Scale = 0.1;
    // Small enough to need exponent form: the expected text has `1e-07`, which Lua reads back as a
    // number.
    float Tiny = 1e-7f;
    // A byte-sized integer has to come out as the number 200, not as a character.
    std::uint8_t Level = 200;
    Shade Kind = Shade::Hard;
    // With no enumerator for 7, the text falls back to the number and gives `Shade.7`, while Kind
    // gives `Shade.Hard`.
    Shade Odd = static_cast<Shade>(7);
    Color Tint{1, 0.5f, 0, 1};
    Vector2 Size{1, 2};
    Vector3 Wind{0.25f, 0, -1};
    Vector4 Edge{1, 2, 3, 4};
    // Target, Cells and Turn are registered like the rest but missing from the expected text: an
    // object pointer, a vector and a quaternion are kinds the settings leave out.
    GameObject* Target = nullptr;
    std::vector<int> Cells{1, 2};
    Quaternion Turn{};
    // An empty string is still written, as `[[]]`, rather than skipped.
    std::string Note;
    std::string pitchRange = "left out by CheckData";
    // Lua has no literal for infinity, so the text carries the expression `(1/0)`, which evaluates
    // to math.huge.
    float Infinite = std::numeric_limits<float>::infinity();

    // The base check runs first and can already refuse a field; this override only narrows the
    // result by one name.
    bool CheckData(const FieldInfo& field) const override {
        return LuaBehaviour::CheckData(field) && field.name() != "pitchRange";
    }
};

// The expected settings text follows the order of these registrations, so reordering them changes
// the string.
QELT_REFLECT(SampleLight) {
    cls.base<LuaBehaviour>();
    cls.field("Length", &SampleLight::Length);
    cls.field("Flag", &SampleLight::Flag);
    cls.field("Tag", &SampleLight::Tag);
}

// The string given here is the prefix in the text, as in `Shade.Hard`, and must match the name
// under which scripts find the enum.
QELT_REFLECT_ENUM(Shade, "Shade") {
    e.values({{"Soft", Shade::Soft}, {"Hard", Shade::Hard}});
}

// The fields that should be left out are registered as well; otherwise their absence from the text
// would prove nothing about the filtering.
QELT_REFLECT(SampleGrass) {
    cls.base<LuaBehaviour>();
    cls.field("Count", &SampleGrass::Count);
    cls.field("Scale", &SampleGrass::Scale);
    cls.field("Tiny", &SampleGrass::Tiny);
    cls.field("Level", &SampleGrass::Level);
    cls.field("Kind", &SampleGrass::Kind);
    cls.field("Odd", &SampleGrass::Odd);
    cls.field("Tint", &SampleGrass::Tint);
    cls.field("Size", &SampleGrass::Size);
    cls.field("Wind", &SampleGrass::Wind);
    cls.field("Edge", &SampleGrass::Edge);
    cls.field("Target", &SampleGrass::Target);
    cls.field("Cells", &SampleGrass::Cells);
    cls.field("Turn", &SampleGrass::Turn);
    cls.field("Note", &SampleGrass::Note);
    cls.field("pitchRange", &SampleGrass::pitchRange);
    cls.field("Infinite", &SampleGrass::Infinite);
}

namespace {

using BridgeTest = HostFixture;

// journal() joins the entries with '|' and empties the list, so each call reports just what
// happened since the previous one. The functions are globals, which lets chunks run later use them
// too.
constexpr std::string_view kRecorder = R"(
    calls = {}
    function note(text) calls[#calls + 1] = text end
    function journal() local text = table.concat(calls, '|') calls = {} return text end
)";

// Fills a table named after the class plus `Mgr` with one function per lifecycle step. Each notes
// the step, then '+' if CsData was already filled at that moment or '-' if it was empty, then the
// tag: `Awake+a` means Awake ran with settings present.
constexpr std::string_view kLightTable = R"(
    SampleLightMgr = {}
    for _, step in ipairs({'OnValidate', 'Awake', 'OnEnable', 'OnDisable', 'OnDestroy', 'OnBecameVisible',
                           'OnBecameInvisible', 'OnWillRenderObject'}) do
        SampleLightMgr[step] = function(self) note(step .. (self.CsData ~= '' and '+' or '-') .. self.Tag) end
    end
)";

TEST_F(BridgeTest, CsDataDescribesThePublicSettings) {
    startHost("");
    GameObject* go = GameObject::create("Lights");
    // No call is needed to produce the text: it is there as soon as addComponent returns on an
    // active object.
    EXPECT_EQ(go->addComponent<SampleLight>()->CsData, "return {Length=2.5,Flag=true,Tag=[[a]],}");
    SampleGrass* grass = go->addComponent<SampleGrass>();
    EXPECT_EQ(grass->CsData,
              "return {Count=-3,Scale=0.1,Tiny=1e-07,Level=200,Kind=Shade.Hard,Odd=Shade.7,"
              "Tint=Color(1,0.5,0,1),Size=Vector2(1,2),Wind=Vector3(0.25,0,-1),Edge=Vector4(1,2,3,4),"
              "Note=[[]],Infinite=(1/0),}");
    // Scripts run the text with the engine's constructors in reach.
    grass->Odd = Shade::Soft;
    // Assigning a plain member does not touch CsData, so the text must be rebuilt. Without this
    // the chunk would still contain `Shade.7`, which Lua cannot parse, and load would return nil.
    grass->validate();
    env().set("grass", static_cast<Behaviour*>(grass));
    // Loading the text and reading single members back proves it is valid Lua. Wind.z and Edge.w
    // are expected as `-1.0` and `4.0` because the vectors hold floats, whereas Count stays the
    // integer `-3`.
    EXPECT_EQ(env().evaluate<std::string>(R"(
        local s = load(grass.CsData)()
        return table.concat({s.Count, s.Scale, tostring(s.Kind == Shade.Hard), tostring(s.Odd == Shade.Soft),
                             s.Tint.g, s.Wind.z, s.Edge.w, tostring(s.Infinite == math.huge)}, ',')
    )"),
              "-3,0.1,true,true,0.5,-1.0,4.0,true");
}

TEST_F(BridgeTest, LifecycleCallsTheClassTable) {
    startHost(std::string(kRecorder) + std::string(kLightTable));
    GameObject* go = GameObject::create("Lamp");
    // OnValidate, Awake and OnEnable all run inside addComponent, in that order, and CsData is
    // filled before the first of them.
    SampleLight* light = go->addComponent<SampleLight>();
    go->notifyBecameVisible();
    go->notifyWillRenderObject(nullptr);
    go->notifyBecameInvisible();
    // Disabled before it is destroyed, so OnDisable comes from this line; the destruction that
    // follows adds OnDestroy but no second OnDisable.
    light->setEnabled(false);
    destroyImmediate(light);
    EXPECT_EQ(env().evaluate<std::string>("return journal()"),
              "OnValidate+a|Awake+a|OnEnable+a|OnBecameVisible+a|OnWillRenderObject+a|OnBecameInvisible+a|"
              "OnDisable+a|OnDestroy+a");

    // Settings already given: no validation before Awake.
    GameObject* dormant = GameObject::create("Dormant");
    // Deactivating the object first postpones Awake, which leaves room to set CsData and Tag
    // before any script function sees them.
    dormant->setActive(false);
    SampleLight* preset = dormant->addComponent<SampleLight>();
    preset->CsData = "return {}";
    preset->Tag = "b";
    dormant->setActive(true);
    EXPECT_EQ(env().evaluate<std::string>("return journal()"), "Awake+b|OnEnable+b");
    EXPECT_EQ(exceptions(), 0);
}

TEST_F(BridgeTest, NothingIsCalledWithoutHostOrAfterQuit) {
    GameObject* early = GameObject::create("Early");
    SampleLight* orphan = early->addComponent<SampleLight>();  // no host yet: nothing to call
    // The settings text does not depend on a running host.
    EXPECT_EQ(orphan->CsData, "return {Length=2.5,Flag=true,Tag=[[a]],}");

    startHost(std::string(kRecorder) + std::string(kLightTable) + R"(
        function cb(name) note(name) end
    )");
    GameObject* go = GameObject::create("Lamp");
    SampleLight* light = go->addComponent<SampleLight>();
    TriggerEvent2D* trigger = go->addComponent<TriggerEvent2D>();
    env().set("trigger", static_cast<Behaviour*>(trigger));
    // All three flags are on, so later silence cannot be blamed on an unflagged event. The closing
    // journal() throws away the entries from adding the light.
    env().doString("trigger:addListener(cb, true, true, true) journal()");
    // Fails the test by itself if it runs, since a C++ callback leaves no trace in the Lua
    // journal.
    GoEventListener::Get(go)->AddCallback([&] { ADD_FAILURE() << "destroy callback during quit"; });

    // Each call from here to the destruction has a script function or callback waiting for it;
    // this flag alone has to keep them all quiet.
    CommonVar::IsQuitApp = true;
    light->TryCall("Awake");
    light->CallOnWillRenderObject("SampleLightMgr.OnWillRenderObject");
    trigger->OnTriggerEnter2D(nullptr);
    light->setEnabled(false);
    destroyImmediate(go);
    EXPECT_EQ(env().evaluate<std::string>("return journal()"), "");
    EXPECT_EQ(exceptions(), 0);
}

TEST_F(BridgeTest, WillRenderLookupIsCachedOnceFound) {
    startHost(kRecorder);
    SampleLight* light = GameObject::create("Mirror")->addComponent<SampleLight>();
    const std::string path = "MirrorMgr.OnWillRenderObject";
    light->CallOnWillRenderObject(path);  // not there yet: looked up again next time
    env().doString("MirrorMgr = {OnWillRenderObject = function(self) note('first ' .. self.Tag) end}");
    light->CallOnWillRenderObject(path);
    // Replacing the function in the table has no effect on the next call, which still notes `first
    // a` from the cached one. Only after ClearWillRenderObjectAction is the path looked up again
    // and `second` noted.
    env().doString("MirrorMgr.OnWillRenderObject = function() note('second') end");
    light->CallOnWillRenderObject(path);
    light->ClearWillRenderObjectAction();
    light->CallOnWillRenderObject(path);
    EXPECT_EQ(env().evaluate<std::string>("return journal()"), "first a|first a|second");
}

// One forwarder: how to add it, how to raise its i-th event, and the names it announces.
struct ForwarderCase {
    const char* name;
    std::function<Behaviour*(GameObject*)> add;
    // The index follows the order of `events`, with the last event taking whatever index remains.
    // If the two disagreed, the test would flag one event and expect the name of another.
    std::function<void(Behaviour*, int)> raise;
    // Its size is also the number of flags addListener takes and the expected length of `invoke`.
    std::vector<std::string> events;
};

// Builds one entry per forwarding component. The raise functions that need the helper lambdas copy
// them with [=], because the stored functions outlive this call and a reference capture would
// dangle.
std::vector<ForwarderCase> forwarderCases() {
    // Each raise adds a fresh collider to the forwarder's own object, so that the listener
    // receives something other than nil as its second argument.
    auto collider2D = [](Behaviour* b) { return b->gameObject()->addComponent<Collider2D>(); };
    auto collider3D = [](Behaviour* b) { return b->gameObject()->addComponent<Collider>(); };
    auto pointer = [] { return std::make_shared<PointerEventData>(); };
    return {
        {"TriggerEvent2D",
         [](GameObject* go) { return go->addComponent<TriggerEvent2D>(); },
         [=](Behaviour* b, int i) {
             auto* t = static_cast<TriggerEvent2D*>(b);
             Collider2D* other = collider2D(b);
             i == 0   ? t->OnTriggerEnter2D(other)
             : i == 1 ? t->OnTriggerStay2D(other)
                      : t->OnTriggerExit2D(other);
         },
         {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"}},
        {"TriggerEvent3D",
         [](GameObject* go) { return go->addComponent<TriggerEvent3D>(); },
         [=](Behaviour* b, int i) {
             auto* t = static_cast<TriggerEvent3D*>(b);
             Collider* other = collider3D(b);
             i == 0 ? t->OnTriggerEnter(other) : i == 1 ? t->OnTriggerStay(other) : t->OnTriggerExit(other);
         },
         {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"}},
        {"CollisionEvent2D",
         [](GameObject* go) { return go->addComponent<CollisionEvent2D>(); },
         [](Behaviour* b, int i) {
             auto* t = static_cast<CollisionEvent2D*>(b);
             auto other = std::make_shared<Collision2D>();
             i == 0   ? t->OnCollisionEnter2D(other)
             : i == 1 ? t->OnCollisionStay2D(other)
                      : t->OnCollisionExit2D(other);
         },
         {"OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D"}},
        {"CollisionEvent3D",
         [](GameObject* go) { return go->addComponent<CollisionEvent3D>(); },
         [](Behaviour* b, int i) {
             auto* t = static_cast<CollisionEvent3D*>(b);
             auto other = std::make_shared<Collision>();
             i == 0   ? t->OnCollisionEnter(other)
             : i == 1 ? t->OnCollisionStay(other)
                      : t->OnCollisionExit(other);
         },
         {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"}},
        {"IDragEvent",
         [](GameObject* go) { return go->addComponent<IDragEvent>(); },
         [=](Behaviour* b, int i) {
             auto* t = static_cast<IDragEvent*>(b);
             i == 0 ? t->OnBeginDrag(pointer()) : i == 1 ? t->OnDrag(pointer()) : t->OnEndDrag(pointer());
         },
         {"OnBeginDrag", "OnDrag", "OnEndDrag"}},
        // Raised as the pointer-event system does, through the handler interfaces.
        {"IPointerEvent",
         [](GameObject* go) { return go->addComponent<IPointerEvent>(); },
         [=](Behaviour* b, int i) {
             // No cast to the component here: the event goes to the object, and the handler
             // interface decides which method receives it.
             GameObject* go = b->gameObject();
             switch (i) {
                 case 0:
                     ExecuteEvents::execute<IPointerDownHandler>(go, pointer());
                     break;
                 case 1:
                     ExecuteEvents::execute<IPointerUpHandler>(go, pointer());
                     break;
                 case 2:
                     ExecuteEvents::execute<IPointerClickHandler>(go, pointer());
                     break;
                 case 3:
                     ExecuteEvents::execute<IPointerEnterHandler>(go, pointer());
                     break;
                 default:
                     ExecuteEvents::execute<IPointerExitHandler>(go, pointer());
                     break;
             }
         },
         {"OnPointerDown", "OnPointerUp", "OnPointerClick", "OnPointerEnter", "OnPointerExit"}},
    };
}

// Builds the flag arguments for a Lua call with one of them true: flags(3, 0) gives `true, false,
// false`, and flags(3, 2) gives `false, false, true`. An index at or past count gives only false.
std::string flags(std::size_t count, std::size_t set) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ", " : "") + std::string(i == set ? "true" : "false");
    return text;
}

TEST_F(BridgeTest, ForwardersCallOnlyFlaggedEvents) {
    startHost(std::string(kRecorder) + R"(
        function first(name, other) note('1 ' .. name .. ' ' .. tostring(other ~= nil)) end
        function second(name, other) note('2 ' .. name) end
    )");
    for (const ForwarderCase& c : forwarderCases()) {
        SCOPED_TRACE(c.name);
        Behaviour* forwarder = c.add(GameObject::create(c.name));
        const std::size_t n = c.events.size();
        env().set("target", forwarder);
        // Raises each event once. Of the four rounds below, only the second and the fourth may
        // leave an entry, one each.
        auto raiseAll = [&] {
            for (std::size_t i = 0; i < n; ++i) c.raise(forwarder, static_cast<int>(i));
        };
        raiseAll();  // silent until a listener is added
        env().doString("target:addListener(first, " + flags(n, 0) + ")");
        raiseAll();
        env().doString("target:clearListener()");
        raiseAll();
        // This time the last event is flagged, so a forwarder that ignored the flags or kept the
        // first listener would add extra entries. For TriggerEvent2D the journal is `1
        // OnTriggerEnter2D true|2 OnTriggerExit2D`.
        env().doString("target:addListener(second, " + flags(n, n - 1) + ")");
        raiseAll();
        EXPECT_EQ(env().evaluate<std::string>("return journal()"),
                  "1 " + c.events.front() + " true|2 " + c.events.back());
        // Scripts see `invoke` as a table counted from 1, so index n is the last event's flag.
        // With three events the result is `3true`.
        EXPECT_EQ(env().evaluate<std::string>("return tostring(#target.invoke) .. tostring(target.invoke[" +
                                              std::to_string(n) + "])"),
                  std::to_string(n) + "true");
    }
    EXPECT_EQ(exceptions(), 0);
}

TEST_F(BridgeTest, AnimationEventsPassTheirRecord) {
    startHost(std::string(kRecorder) + R"(
        function onFrame(evt) note(evt.functionName .. ' ' .. evt.stringParameter .. ' ' .. evt.intParameter) end
    )");
    AnimationEvt* evt = GameObject::create("Hero")->addComponent<AnimationEvt>();
    env().set("evt", static_cast<Behaviour*>(evt));
    auto record = std::make_shared<AnimationEvent>();
    record->functionName = "FrameEvent";
    record->stringParameter = "footstep";
    record->intParameter = 3;
    evt->FrameEvent(record);  // no listener yet
    // The scripted record never sets intParameter, so its default shows up as `jump 0`. It is
    // raised inside the chunk and therefore comes before the C++ record.
    env().doString(R"(
        evt:addListener(onFrame)
        local scripted = AnimationEvent()
        scripted.functionName, scripted.stringParameter = 'FrameEvent', 'jump'
        evt:FrameEvent(scripted)
    )");
    evt->FrameEvent(record);
    EXPECT_EQ(env().evaluate<std::string>("return journal()"), "FrameEvent jump 0|FrameEvent footstep 3");
}

TEST_F(BridgeTest, GoEventListenerGetVersusGetOne) {
    startHost(kRecorder);
    GameObject* go = GameObject::create("Chest");
    env().set("go", go);
    // Get hands back the same listener for an object, whereas GetOne adds a new one on each call:
    // a and b are one component, c and d two more, three in all. Removing a function that was
    // never added must leave the others in place.
    env().doString(R"(
        local a, b = GoEventListener.Get(go), GoEventListener.Get(go)
        local c, d = GoEventListener.GetOne(go), GoEventListener.GetOne(go)
        distinct = tostring(a == b) .. tostring(c == d) .. tostring(a == c)
        local one, two, three = function() note('one') end, function() note('two') end, function() note('three') end
        a:AddCallback(one) a:AddCallback(two) a:AddCallback(three)
        a:RemoveCallback(two)
        a:RemoveCallback(function() end)
    )");
    EXPECT_EQ(env().get<std::string>("distinct"), "truefalsefalse");
    EXPECT_EQ(go->getComponents<GoEventListener>().size(), 3u);
    destroyImmediate(go);
    // The remaining callbacks run during destruction, in the order they were added.
    EXPECT_EQ(env().evaluate<std::string>("return journal()"), "one|three");
}

}  // namespace
}  // namespace qelt::test
