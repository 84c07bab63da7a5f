/*
 * Checks the bridge through which engine code reaches Java-style classes by name. The fixture
 * defines a Counter class in the shared runtime before each test and removes it afterwards. The
 * tests then work through the AndroidJavaClass and AndroidJavaObject wrappers, covering member
 * access, the text of failures and the conversion between script and Java values.
 */
#include <gtest/gtest.h>

#include "engine/android/AndroidJavaClass.h"
#include "engine/android/AndroidJavaException.h"
#include "engine/android/AndroidRuntime.h"
#include "engine/android/JavaClass.h"
#include "engine/android/JavaObject.h"
#include "engine/core/reflect/Registry.h"
#include "tests/engine/android/AndroidTestSupport.h"

namespace qelt::test {
namespace {

// A small Java class: a counter with a static factory, an instance method and fields.
class BridgeTest : public AndroidTest {
protected:
    void SetUp() override {
        AndroidTest::SetUp();
        auto cls = AndroidRuntime::instance().defineClass("com.example.Counter");
        cls->setStaticField("LIMIT", 10);
        cls->defineStaticMethod("twice", [](JavaArgs args) { return JavaValue(args[0].asInt() * 2); });
        // Runs for each new object. Every instance gets its own `count`, taken from the first
        // argument or 0 without one, while LIMIT and `twice` above belong to the class.
        cls->setConstructor([](JavaArgs args) {
            auto object = std::make_shared<JavaObject>("com.example.Counter");
            object->setField("count", args.empty() ? 0 : args[0].asInt());
            // Works on the object passed as `self` instead of capturing `object`, which would make
            // the object hold a shared pointer to itself and never be freed.
            object->defineMethod("add", [](JavaObject& self, JavaArgs a) {
                int next = self.field("count").asInt() + a[0].asInt();
                self.setField("count", next);
                return JavaValue(next);
            });
            return object;
        });
    }
    // The runtime outlives a single test, so classes left in it would be seen by the next one.
    // Statics is defined by one test only, yet it is removed after each, so removing an unknown
    // class has to be harmless.
    void TearDown() override {
        AndroidRuntime::instance().removeClass("com.example.Counter");
        AndroidRuntime::instance().removeClass("com.example.Statics");
        AndroidTest::TearDown();
    }
};

TEST_F(BridgeTest, StaticAndInstanceMembersByName) {
    AndroidJavaClass cls("com.example.Counter");
    EXPECT_EQ(cls.getStatic("LIMIT").asInt(), 10);
    EXPECT_EQ(cls.callStaticWith<int>("twice", 21), 42);
    cls.setStatic("LIMIT", 12);
    // A second wrapper for the same name sees the 12 set through the first, so wrappers share the
    // class and do not copy its fields.
    EXPECT_EQ(AndroidJavaClass("com.example.Counter").getStatic("LIMIT").asInt(), 12)
        << "static state is the class's";

    AndroidJavaObject counter("com.example.Counter", {JavaValue(5)});
    EXPECT_EQ(counter.className(), "com.example.Counter");
    // The constructor stored 5, so adding 2 returns 7 and leaves 7 in the field.
    EXPECT_EQ(counter.callWith<int>("add", 2), 7);
    EXPECT_EQ(counter.get("count").asInt(), 7);
    EXPECT_EQ(counter.callStaticWith<int>("twice", 4), 8) << "an object reaches its class's statics";
}

// Each case makes one faulty call and names a piece of the message it must give. The wrong kind
// fails inside the method body of the fixture, where asInt() meets a string. A failed case is
// recorded without ending the loop, so the remaining cases still run.
TEST_F(BridgeTest, FailuresReadAsJavaPrintsThem) {
    AndroidJavaObject counter("com.example.Counter");
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"missing class", [] { AndroidJavaClass("com.example.Missing"); },
         "java.lang.ClassNotFoundException: com.example.Missing"},
        {"missing method", [&] { counter.call("sub", {JavaValue(1)}); },
         "java.lang.NoSuchMethodError: no method with name='sub' in class com.example.Counter"},
        {"missing field", [&] { counter.get("total"); },
         "java.lang.NoSuchFieldError: no field with name='total' in class com.example.Counter"},
        {"wrong kind", [&] { counter.call("add", {JavaValue("two")}); },
         "java.lang.ClassCastException: java.lang.String cannot be cast to int"},
        {"null object", [] { AndroidJavaObject().call("add"); }, "java.lang.NullPointerException"},
        {"no constructor",
         [] {
             // Defined without a constructor, so the class is found and only the creation of the
             // object fails.
             AndroidRuntime::instance().defineClass("com.example.Statics");
             AndroidJavaObject("com.example.Statics");
         },
         "no method with name='<init>'"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const AndroidJavaException& e) {
            // Looks for the text anywhere in the message, so details around it do not matter.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST_F(BridgeTest, ScriptValuesCrossBothWays) {
    const ClassInfo* info = Registry::instance().find("AndroidJavaObject");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(JavaValue::fromValue(Value(3)).kind(), JavaValue::Kind::Int);
    // 1LL << 40 is 1099511627776, too large for a 32-bit int, so the value becomes a Java long;
    // the 3 above fits and stays an int.
    EXPECT_EQ(JavaValue::fromValue(Value(1LL << 40)).kind(), JavaValue::Kind::Long);
    EXPECT_EQ(JavaValue::fromValue(Value("x")).asString(), "x");
    // A script table has no Java counterpart here and is refused.
    EXPECT_THROW(JavaValue::fromValue(Value(Value::Table{{"a", Value(1)}})), AndroidJavaException);

    AndroidJavaObject counter("com.example.Counter");
    const Value boxed = JavaValue(counter.raw()).toValue();
    // Points into `boxed`, which therefore has to stay alive while `back` is used.
    const AndroidJavaObject* back = boxed.boxedAs<AndroidJavaObject>();
    ASSERT_NE(back, nullptr);
    // Equal raw handles show that the round trip kept the same Java object and did not copy it.
    EXPECT_EQ(back->raw(), counter.raw());
}

}  // namespace
}  // namespace qelt::test
