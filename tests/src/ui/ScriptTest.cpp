/*
 * Runs a Lua script that attaches handlers to a button, then feeds mouse input through the engine
 * and reads the script's globals back. The click sound goes from a static C++ hook into a Lua
 * function.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "lua/LuaEnv.h"
#include "src/ui/UIEventListener.h"
#include "src/ui/UIHostHooks.h"

namespace qelt::testing {
namespace {

// Scripts reach the listeners through the registry: fields, the static Get and the raw entries.
class ScriptTest : public UITest {
protected:
    // The static hook holds a reference to a Lua function, so it is cleared before the environment
    // is destroyed; it would also outlive this test otherwise. The engine goes last.
    void TearDown() override {
        UIHostHooks::UIClickSound = nullptr;
        env.reset();
        UITest::TearDown();
    }
    std::unique_ptr<lua::LuaEnv> env = std::make_unique<lua::LuaEnv>();
};

TEST_F(ScriptTest, ScriptCallbacksHearClicksAndTheClickSound) {
    engine->input().setMousePresent(true);
    GameObject* button = element("btn", nullptr, {0, 0}, {200, 100})->gameObject();
    // Has to precede doString, because the script uses btn while it loads.
    env->set("btn", button);
    env->doString(R"(
        sounds = {}
        local listener = UIEventListener.Get(btn, "tick")
        listener.onClick = function(e) clicked = e.clickCount; x = e.position.x end
        listener:AddEventRaw(7, function(e) scrolled = (scrolled or 0) + 1 end)
        function OnSound(sound, name) sounds[#sounds + 1] = sound .. "@" .. name end
    )");
    lua::Hook<void(std::string, std::string)> sound = env->hook<void(std::string, std::string)>("OnSound");
    UIHostHooks::UIClickSound = [sound](const std::string& s, const std::string& name) { sound(s, name); };
    engine->inputDriver().click({540, 960});
    frame();
    frame();
    engine->inputDriver().scroll({0, 1});
    frame();
    EXPECT_EQ(env->get<int>("clicked"), 1);
    EXPECT_EQ(env->get<double>("x"), 540.0);
    EXPECT_EQ(env->get<int>("scrolled"), 1);
    EXPECT_EQ(env->evaluate<std::string>("return sounds[1]"), "tick@btn");
    // Scrolling came after the click and added no sound.
    EXPECT_EQ(env->evaluate<int>("return #sounds"), 1);
}

}  // namespace
}  // namespace qelt::testing
