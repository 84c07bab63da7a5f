// The registration forms that keep a member to one line: defaults, atomics, keyed and static
// accessors, callables that must be held rather than copied, and creatable components.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/reflect/Registry.h"

using namespace qelt;

namespace {

// The two statics are shared by the whole process, so a test that changes them has to set enabled
// back to true and scale back to 2 before it ends.
struct Gauge {
    std::atomic<int> level{3};
    std::map<std::string, std::string> store;
    static inline std::atomic<bool> enabled{true};
    static inline int scale = 2;

    std::string read(const std::string& key) const {
        auto it = store.find(key);
        return it == store.end() ? std::string() : it->second;
    }
    void write(const std::string& key, const std::string& value) { store[key] = value; }
    // Each argument lands in its own decimal digit, so the result shows which values arrived:
    // sum(1, 2, 3) is 123.
    int sum(int a, int b, int c) const { return a * 100 + b * 10 + c; }
    static std::string join(const std::string& a, const std::string& b) { return a + "|" + b; }
};

class Dial : public Component {
    QELT_OBJECT(Dial)
};

void describeGauge(ClassBuilder<Gauge>& cls) {
    cls.constructor<>();
    cls.field("level", &Gauge::level);
    cls.staticField("enabled", &Gauge::enabled);
    // The property name doubles as the key passed to both accessors: setting "owner" ends up as
    // write("owner", value).
    cls.keyedProperty("owner", &Gauge::read, &Gauge::write);
    cls.staticProperty(
        "scale", [] { return Gauge::scale; }, [](int v) { Gauge::scale = v; });
    // Two defaults for three parameters cover b and c, which leaves a required.
    cls.method("Sum", &Gauge::sum, defaults(2, 3));
    cls.staticMethod("Join", &Gauge::join, defaults(std::string("end")));
    // This local is gone once registration returns, so the lambda below captures it by value; a
    // reference would dangle by the time Tag is called.
    const std::string prefix = "held:";
    cls.method("Tag", [prefix](const Gauge&, const std::string& s) { return prefix + s; });
}

void describeDial(ClassBuilder<Dial>& cls) {
    cls.base<Component>();
    cls.component();
}

// The static initializer registers both classes on the first call only. Tests must come through
// here before asking for classInfo<Dial>() as well, since Dial is registered in the same step.
const ClassInfo& gauge() {
    static const bool registered = [] {
        registerClass<Gauge>(&describeGauge, "Gauge");
        registerClass<Dial>(&describeDial, "Dial");
        return true;
    }();
    (void)registered;
    Registry::instance().ensureReady();
    return classInfo<Gauge>();
}

Value call(void* self, std::string_view name, std::vector<Value> args) {
    return gauge().call(self, name, args);
}

}  // namespace

TEST(BuilderForms, TrailingDefaultsFillWhatTheCallerLeavesOut) {
    Gauge g;
    struct Case {
        std::vector<Value> args;
        int expected;
    };
    // With defaults 2 and 3, one argument gives 1, 2, 3 and so 123; a second argument 5 replaces
    // only the middle digit for 153; three arguments use no default.
    for (const Case& c : {Case{{Value(1)}, 123}, Case{{Value(1), Value(5)}, 153},
                          Case{{Value(1), Value(5), Value(7)}, 157}}) {
        EXPECT_EQ(call(&g, "Sum", c.args), Value(c.expected)) << c.args.size() << " arguments";
    }
    EXPECT_THROW(call(&g, "Sum", {}), ReflectError);
    // A default text is copied for every call, so a callee that takes it by value leaves it intact.
    EXPECT_EQ(call(nullptr, "Join", {Value("a")}), Value("a|end"));
    EXPECT_EQ(call(nullptr, "Join", {Value("b")}), Value("b|end"));
    EXPECT_EQ(call(nullptr, "Join", {Value("a"), Value("b")}), Value("a|b"));
}

TEST(BuilderForms, AtomicFieldsReadAndWriteThroughTheAtomic) {
    Gauge g;
    EXPECT_EQ(gauge().get(&g, "level"), Value(3));
    gauge().set(&g, "level", Value(9));
    EXPECT_EQ(g.level.load(), 9);
    // Static members take a null instance for both reading and writing.
    gauge().set(nullptr, "enabled", Value(false));
    EXPECT_FALSE(Gauge::enabled.load());
    EXPECT_EQ(gauge().get(nullptr, "enabled"), Value(false));
    Gauge::enabled = true;
}

TEST(BuilderForms, KeyedAndStaticPropertiesNeedNoInstanceForm) {
    Gauge g;
    gauge().set(&g, "owner", Value("ann"));
    EXPECT_EQ(g.store.at("owner"), "ann");
    EXPECT_EQ(gauge().get(&g, "owner"), Value("ann"));
    EXPECT_TRUE(gauge().findProperty("scale")->isStatic());
    gauge().set(nullptr, "scale", Value(5));
    EXPECT_EQ(gauge().get(nullptr, "scale"), Value(5));
    Gauge::scale = 2;
    EXPECT_EQ(call(&g, "Tag", {Value("x")}), Value("held:x"));
}

TEST(BuilderForms, OnlyComponentsTheRegistrationMarksAreCreatable) {
    // Gauge never calls component() in its registration, so it has no factory, while Dial does and
    // gets one that builds a real Dial.
    EXPECT_EQ(gauge().componentFactory(), nullptr);
    const ClassInfo& dial = classInfo<Dial>();
    ASSERT_NE(dial.componentFactory(), nullptr);
    EXPECT_EQ(dial.componentCppName(), "Dial");
    std::unique_ptr<Component> made = dial.componentFactory()();
    EXPECT_NE(dynamic_cast<Dial*>(made.get()), nullptr);
}
