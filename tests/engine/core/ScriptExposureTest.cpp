/*
 * Checks that engine classes can be found and used by name through the reflection registry, as a
 * script would. A test looks up a ClassInfo, then reads, writes or calls members by string with
 * arguments and results wrapped in Value. Static members take a null self, while instance members
 * need a pointer made by ClassInfo::self.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/core/reflect/Registry.h"

namespace qelt::testing {
namespace {

// The core classes describe themselves to the registry under the names scripts use.
class ScriptExposure : public EngineTest {};

TEST_F(ScriptExposure, StaticServicesReadTheCurrentEngine) {
    frames(3, 0.5);
    Registry& registry = Registry::instance();
    const ClassInfo* time = registry.find("Time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->get(nullptr, "frameCount").asInteger(), 3);
    // Three frames of 0.5 s. Real time is not cut by the maximum delta time, so the full 1.5 s is
    // counted.
    EXPECT_DOUBLE_EQ(time->get(nullptr, "realtimeSinceStartup").asNumber(), 1.5);
    time->set(nullptr, "timeScale", Value(0.5));
    EXPECT_DOUBLE_EQ(engine->time().timeScale(), 0.5);

    const ClassInfo* debug = registry.find("Debug");
    ASSERT_NE(debug, nullptr);
    const Value message("from a script");
    // The span only views message, which must stay alive during the call.
    debug->call(nullptr, "LogWarning", std::span<const Value>(&message, 1));
    EXPECT_TRUE(logged(LogType::Warning, "from a script"));
    const EnumInfo* logType = registry.findEnum("LogType");
    ASSERT_NE(logType, nullptr);
    EXPECT_EQ(logType->find("Exception")->value, 4);
}

TEST_F(ScriptExposure, SceneObjectsAreReachableByMemberName) {
    GameObject* go = GameObject::create("player");
    GameObject::create("weapon", go->transform());
    Registry& registry = Registry::instance();
    const ClassInfo* gameObject = registry.classOf(*go);
    ASSERT_NE(gameObject, nullptr);
    EXPECT_EQ(gameObject->name(), "GameObject");
    const Value name("player");
    Value found = gameObject->call(nullptr, "Find", std::span<const Value>(&name, 1));
    EXPECT_EQ(found.asObject(), go);

    const ClassInfo* transform = registry.find("Transform");
    // The result is an untyped pointer, so the compiler cannot check that it fits the ClassInfo it
    // is used with. It is made from the object's Object base and serves both own and inherited
    // members.
    void* self = ClassInfo::self(static_cast<Object*>(go->transform()));
    transform->set(self, "position", Value::box(Vector3{1, 2, 3}));
    EXPECT_EQ(go->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(transform->get(self, "childCount").asInteger(), 1);
    EXPECT_EQ(transform->get(self, "name").asText(), "player") << "inherited from Object";

    // GetComponent takes the component type by its name, as text.
    const Value type("Transform");
    Value component = gameObject->call(ClassInfo::self(static_cast<Object*>(go)), "GetComponent",
                                       std::span<const Value>(&type, 1));
    EXPECT_EQ(component.asObject(), go->transform());
}

}  // namespace
}  // namespace qelt::testing
