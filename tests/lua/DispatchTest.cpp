#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "lua/LuaEnv.h"
#include "tests/support/TestEngine.h"

using namespace qelt;
using namespace qelt::lua;

namespace {

// A component whose frame step is a script hook, as the bridge components have.
class ScriptedUpdate : public Behaviour {
    QELT_OBJECT(ScriptedUpdate)
public:
    explicit ScriptedUpdate(Hook<void(float)> hook) : hook_(std::move(hook)) {}

protected:
    void update() override { hook_(0.5f); }

private:
    Hook<void(float)> hook_;
};

}  // namespace

// A script error in a hook reaches the engine's event dispatch as a LuaError and is logged on
// the console's exception channel; the frame loop goes on.
TEST(Dispatch, ScriptErrorsInHooksAreLoggedAsExceptions) {
    qelt::testing::TestEngine test;
    LuaEnv env;
    env.doString(R"(
        frames = 0
        function Step(dt)
            frames = frames + 1
            if frames == 2 then error('second frame fails') end
        end
    )");
    GameObject* go = GameObject::create("scripted");
    go->addComponent<ScriptedUpdate>(env.hook<void(float)>("Step"));
    env.set("go", go);
    env.doString(
        "assert(go.name == 'scripted' and go.transform.position == Vector3.zero, [=[go.name == 'scripted' "
        "and go.transform.position == Vector3.zero]=])");
    test.frames(3, 0.1);
    EXPECT_EQ(env.get<int>("frames"), 3);
    int exceptions = 0;
    for (const auto& [type, message] : test.logs) {
        if (type != LogType::Exception) continue;
        ++exceptions;
        EXPECT_EQ(message.rfind("LuaError: ", 0), 0u) << message;
        EXPECT_NE(message.find("second frame fails"), std::string::npos);
        EXPECT_NE(message.find("stack traceback:"), std::string::npos);
    }
    EXPECT_EQ(exceptions, 1);
    // An engine object destroyed by the engine reads as null in the script.
    destroyImmediate(go);
    env.doString("assert(IsNull(go), 'IsNull(go)')");
}

// Scripts read the engine's version under the engine's own name.
TEST(Dispatch, ApplicationStaticsCarryTheEnginesOwnNames) {
    qelt::testing::TestEngine test;
    LuaEnv env;
    EXPECT_EQ(env.evaluate<std::string>("return Application.engineVersion"),
              test.engine->application().engineVersion());
    EXPECT_FALSE(test.engine->application().engineVersion().empty());
    EXPECT_TRUE(env.evaluate<bool>("return Application.unityVersion == nil"));
}
