/*
 * Checks class lookup, member access and calls through the registry, using the sample classes
 * Thing, Lamp and Record. Most tests take a ClassInfo, turn an object into the untyped pointer
 * from ClassInfo::self, and then read, write or call by name with Value arguments. One test takes
 * the typed path instead, passing raw argument slots and result storage to an overload. Static
 * members are reached with a null instance, and a test that changes one restores it, because the
 * value outlives the test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/reflect/Registry.h"
#include "tests/engine/core/reflect/Sample.h"

using namespace qelt;
using namespace qelt::sample;

namespace {

// An engine object of a class nothing registered.
struct Stone : Object {
    Stone() : Object("stone") {}
};

// Keeps the order of the input list, so callers can compare declaration order as well as content.
std::vector<std::string> names(const std::vector<const FieldInfo*>& fields) {
    std::vector<std::string> out;
    for (const FieldInfo* f : fields) out.emplace_back(f->name());
    return out;
}

}  // namespace

TEST(Registry, FindsClassesByNameTypeAndDynamicType) {
    const ClassInfo* lamp = Registry::instance().find("Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp, &classInfo<Lamp>());
    EXPECT_TRUE(lamp->isObject());
    // The base link points at the same ClassInfo that a lookup by type returns, so classes can be
    // compared by address.
    EXPECT_EQ(lamp->base(), &classInfo<Thing>());
    EXPECT_TRUE(lamp->derivesFrom(&classInfo<Thing>()));
    EXPECT_FALSE(classInfo<Thing>().derivesFrom(lamp));
    // A class registered with a namespace is found under its full dotted name, while name() gives
    // only the last part.
    EXPECT_EQ(Registry::instance().find("Sample.Data.Record"), &classInfo<Record>());
    EXPECT_EQ(classInfo<Record>().name(), "Record");
    EXPECT_EQ(Registry::instance().find("Nope"), nullptr);

    Lamp l;
    // The cast hides the static type, so the answer has to come from the object's dynamic class.
    EXPECT_EQ(Registry::instance().classOf(static_cast<Object&>(l)), lamp);
    // Inherited members are found by name; own members come first in the lists.
    EXPECT_NE(lamp->findField("Level"), nullptr);
    // BaseValue is registered on Thing only, so finding it here goes through the base.
    EXPECT_NE(lamp->findMethod("BaseValue"), nullptr);
    EXPECT_EQ(lamp->findMethod("Add")->overloads().size(), 3u);
}

// The settings text lists public instance fields with their kinds, own fields then inherited ones.
TEST(Registry, ListsFieldsWithKindsInDeclarationOrder) {
    const ClassInfo& lamp = classInfo<Lamp>();
    // Lamp's nine fields come first, then Level and Tag from Thing. The statics SecretKey and
    // TickCount and the property Intensity are left out.
    EXPECT_EQ(names(lamp.allFields()),
              (std::vector<std::string>{"Length", "Flag", "Mood", "LightColor", "Offset", "Other", "Counts",
                                        "Weights", "OnScale", "Level", "Tag"}));
    struct Case {
        const char* field;
        TypeKind kind;
    } cases[] = {
        {"Length", TypeKind::Float},     {"Flag", TypeKind::Bool},      {"Mood", TypeKind::Enum},
        {"LightColor", TypeKind::Color}, {"Offset", TypeKind::Vector3}, {"Other", TypeKind::Object},
        {"Counts", TypeKind::Array},     {"Weights", TypeKind::Map},    {"OnScale", TypeKind::Function},
        {"Level", TypeKind::Int32},      {"Tag", TypeKind::String}};
    for (const auto& c : cases) EXPECT_EQ(lamp.findField(c.field)->type()->kind, c.kind) << c.field;

    const EnumInfo* mood = lamp.findField("Mood")->type()->enumInfo;
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(mood->name(), "Mood");
    EXPECT_EQ(mood->fullName(), "Lamp.Mood");
    ASSERT_EQ(mood->entries().size(), 3u);
    EXPECT_EQ(mood->entries()[1].name, "Angry");
    // Sleepy has no explicit value and follows Angry = 5, so it is 6, although it sits at index 2
    // of the entries.
    EXPECT_EQ(mood->nameOf(6), "Sleepy");

    Lamp l;
    l.Mood = Mood::Angry;
    void* self = ClassInfo::self(&l);
    EXPECT_EQ(lamp.get(self, "Length"), Value(2.5));
    EXPECT_EQ(lamp.get(self, "Flag"), Value(true));
    // An enum field reads as its number, not its name or its position.
    EXPECT_EQ(lamp.get(self, "Mood"), Value(5));
    EXPECT_EQ(lamp.get(self, "Tag"), Value("t"));
    Value color = lamp.get(self, "LightColor");
    const Color* c = color.boxedAs<Color>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->a, 1.0f);
    // A null object pointer reads as an empty Value.
    EXPECT_EQ(lamp.get(self, "Other"), Value());
}

// Sorting by member name reads fields and properties alike and compares the values.
TEST(Registry, ReadsMembersByNameForSorting) {
    Lamp a("a"), b("b"), c("c");
    a.Level = 3;
    b.Level = 1;
    c.Level = 2;
    b.setIntensity(9);
    std::vector<Lamp*> lamps{&a, &b, &c};
    const ClassInfo& info = classInfo<Lamp>();
    // Sorts the shared lamps vector in place, so each call starts from the order the previous one
    // left.
    auto by = [&](const char* member) {
        std::stable_sort(lamps.begin(), lamps.end(), [&](Lamp* x, Lamp* y) {
            return Value::compare(info.get(ClassInfo::self(x), member),
                                  info.get(ClassInfo::self(y), member)) < 0;
        });
        std::string order;
        for (Lamp* l : lamps) order += l->name();
        return order;
    };
    // Levels are a = 3, b = 1 and c = 2, which gives b, c, a.
    EXPECT_EQ(by("Level"), "bca");
    // Only b was raised to 9; c and a both keep the initial intensity 1, so they stay in the order
    // c, a from the sort before and b moves last.
    EXPECT_EQ(by("Intensity"), "cab");  // stable: equal intensities keep the level order
    EXPECT_THROW(info.get(ClassInfo::self(&a), "Missing"), ReflectError);
}

// Templates from data set fields by name from JSON-like values.
TEST(Registry, SetsFieldsFromDataValues) {
    Lamp l;
    Thing other;
    Stone stone;
    const ClassInfo& info = classInfo<Lamp>();
    void* self = ClassInfo::self(&l);
    info.set(self, "Length", Value(4));
    info.set(self, "Flag", Value(false));
    // An enum can be set by entry name as well as read as a number.
    info.set(self, "Mood", Value("Sleepy"));
    info.set(self, "Tag", Value("hello"));
    // A fractional number is truncated for an int field, not rounded: 7.9 becomes 7.
    info.set(self, "Level", Value(7.9));
    info.set(self, "Offset", Value(Value::Array{1, 2, 3}));
    info.set(self, "LightColor", Value(Value::Table{{"g", 0.5}}));
    info.set(self, "Counts", Value(Value::Array{4, 5}));
    info.set(self, "Weights", Value(Value::Table{{"a", 1.5}}));
    info.set(self, "Other", Value(Ref<Object>(&other)));
    // Goes through setIntensity, which clamps negative input, so the property ends at 0 and not
    // -3.
    info.set(self, "Intensity", Value(-3));
    EXPECT_EQ(l.Length, 4.0f);
    EXPECT_FALSE(l.Flag);
    EXPECT_EQ(l.Mood, Mood::Sleepy);
    EXPECT_EQ(l.Tag, "hello");
    EXPECT_EQ(l.Level, 7);
    EXPECT_EQ(l.Offset, Vector3(1, 2, 3));
    EXPECT_EQ(l.LightColor.r, 1.0f);  // a partial table leaves the other channels
    EXPECT_EQ(l.LightColor.g, 0.5f);
    EXPECT_EQ(l.Counts, (std::vector<int>{4, 5}));
    EXPECT_EQ(l.Weights.at("a"), 1.5f);
    EXPECT_EQ(l.Other, &other);
    EXPECT_EQ(l.intensity(), 0.0f);

    // One case for each way to fail: text for a float, a number for a bool, an unknown enum name,
    // four numbers for a three-part vector, an object that is not a Thing, a constant, and an
    // unknown member.
    struct Bad {
        const char* field;
        Value value;
    } bad[] = {{"Length", Value("x")},
               {"Flag", Value(1)},
               {"Mood", Value("Furious")},
               {"Offset", Value(Value::Array{1, 2, 3, 4})},
               {"Other", Value(Ref<Object>(&stone))},
               {"TickCount", Value(1)},
               {"Nope", Value(1)}};
    for (const auto& b : bad) EXPECT_THROW(info.set(self, b.field, b.value), ReflectError) << b.field;
    EXPECT_EQ(l.Length, 4.0f);  // a failed set leaves the field
    EXPECT_EQ(l.Mood, Mood::Sleepy);
}

// Message delivery finds a one-text-argument method by name and calls it.
TEST(Registry, DeliversTextMessagesByMethodName) {
    Lamp l;
    const Overload* handler = classInfo<Lamp>().findTextMethod("OnMessage");
    ASSERT_NE(handler, nullptr);
    Value arg("ping");
    // The argument is passed as a span of one Value over a local, so no vector is needed.
    handler->call(ClassInfo::self(&l), std::span<const Value>(&arg, 1));
    EXPECT_EQ(l.messages, std::vector<std::string>{"ping"});
    // BaseValue exists but takes no argument, so it gives null just like a name that is missing.
    EXPECT_EQ(classInfo<Lamp>().findTextMethod("BaseValue"), nullptr);
    EXPECT_EQ(classInfo<Lamp>().findTextMethod("Missing"), nullptr);
}

TEST(Registry, ResolvesOverloadsAndStatics) {
    Lamp l("L");
    l.Level = 2;
    const ClassInfo& info = classInfo<Lamp>();
    void* self = ClassInfo::self(&l);
    std::vector<Value> one{Value(5)}, two{Value(5), Value(6)}, text{Value("x")};
    // The overload follows the argument count and type. With Level 2 and Tag "t", one int gives 2
    // + 5 = 7, two ints give 5 + 6 = 11 without using Level, and a text gives "tx".
    EXPECT_EQ(info.call(self, "Add", one), Value(7));
    EXPECT_EQ(info.call(self, "Add", two), Value(11));
    EXPECT_EQ(info.call(self, "Add", text), Value("tx"));
    EXPECT_EQ(info.call(self, "BaseValue", {}), Value(20));
    EXPECT_EQ(info.call(self, "Describe", {}), Value("L:2"));
    EXPECT_EQ(info.call(nullptr, "Twice", one), Value(10));
    // A bool converts neither to int nor to text here, so no one-argument Add accepts it.
    EXPECT_THROW(info.call(self, "Add", std::vector<Value>{Value(true)}), ReflectError);

    EXPECT_EQ(info.get(nullptr, "SecretKey"), Value("Tb7qLw2XcuVn9Rd"));
    info.set(nullptr, "SecretKey", Value("other"));
    EXPECT_EQ(Lamp::SecretKey, "other");
    // The static was really changed through the registry, so it is put back for later tests.
    Lamp::SecretKey = "Tb7qLw2XcuVn9Rd";
    EXPECT_EQ(info.get(nullptr, "TickCount"), Value(100));
    EXPECT_TRUE(info.findField("TickCount")->isStatic());
}

// The typed path the binding uses: slots in, result constructed into storage, out parameters in place.
TEST(Registry, InvokesWithTypedSlots) {
    Lamp l;
    l.Offset = Vector3(1, 2, 3);
    const Overload* fill = classInfo<Lamp>().findMethod("Fill")->withArity(1);
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(fill->params()[0].out);
    Vector3 target;
    void* args[] = {&target};
    // Slot 0 points at the caller's vector and Fill writes straight into it. Fill returns void, so
    // no result storage is passed.
    fill->invoke(ClassInfo::self(&l), args, nullptr);
    EXPECT_EQ(target, Vector3(1, 2, 3));

    // Two Add overloads take one argument, so only arity 2 picks a single one without looking at
    // types.
    const Overload* add = classInfo<Lamp>().findMethod("Add")->withArity(2);
    int a = 40, b = 2;
    void* addArgs[] = {&a, &b};
    // The result is written into storage the caller provides, which must match the overload's
    // return type, here int.
    int result = 0;
    add->invoke(ClassInfo::self(&l), addArgs, &result);
    EXPECT_EQ(result, 42);

    // The address is that of the member inside the object itself, so writing through it changes
    // the lamp directly.
    void* field = classInfo<Lamp>().findField("Length")->address(ClassInfo::self(&l));
    EXPECT_EQ(field, &l.Length);
}

// Shared records: constructors for scripts and nested arrays of records.
TEST(Registry, BuildsSharedRecords) {
    const MethodInfo* ctors = classInfo<Record>().constructors();
    ASSERT_NE(ctors, nullptr);
    // Constructors are called like a static method, with a null instance. The int 2 is converted
    // for the float parameter.
    Value made = ctors->call(nullptr, std::vector<Value>{Value("intro"), Value(2)});
    // The new record arrives boxed as a shared pointer, not as a plain Record.
    const auto* record = made.boxedAs<std::shared_ptr<Record>>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)->name, "intro");
    EXPECT_EQ((*record)->last_time, 2.0f);
    // No arguments selects the default constructor, which leaves the member initializers in place.
    EXPECT_EQ(ctors->call(nullptr, {}).boxedAs<std::shared_ptr<Record>>()->get()->name, "default");

    const TypeInfo* children = classInfo<Record>().findField("children")->type();
    EXPECT_EQ(children->kind, TypeKind::Array);
    EXPECT_EQ(children->element->kind, TypeKind::Shared);
    // The element type refers back to Record's own ClassInfo, so a recursive type is described
    // without copying it.
    EXPECT_EQ(children->element->cls, &classInfo<Record>());
}
