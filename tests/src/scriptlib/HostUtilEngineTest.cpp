/*
 * Checks engine rules as scripts meet them: layer names, required components, queued clips, the
 * matching of raycast arguments, and process exit. The fixture cases build objects in C++ and then
 * drive them from Lua, either by running a chunk at once with run or by defining a global function
 * with doString and calling it with the C++ pointers. Lua asserts cover what a script observes,
 * and the EXPECT lines look at the same objects from C++. Cases that depend on a new collider or
 * on playback call frame() before checking. The exit case uses a forked child instead of the
 * fixture.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/physics/BoxCollider.h"
#include "tests/src/scriptlib/ScriptUtilFixture.h"

namespace qelt::test {

// Components whose registrations require others: a plain requirement, and two that require each
// other (adding either must end with one of each).
class Wheel : public Behaviour {
    QELT_OBJECT(Wheel)
};
class Cart : public Behaviour {
    QELT_OBJECT(Cart)
};
class Ping : public Behaviour {
    QELT_OBJECT(Ping)
};
class Pong : public Behaviour {
    QELT_OBJECT(Pong)
};

QELT_REFLECT(Wheel) {
    cls.base<Behaviour>();
    cls.component();
}
QELT_REFLECT(Cart) {
    cls.base<Behaviour>();
    cls.component();
    // Wheel itself requires nothing, so the chain started by adding a Cart ends after one further
    // component.
    cls.requireComponent<Wheel>();
}
QELT_REFLECT(Ping) {
    cls.base<Behaviour>();
    cls.component();
    cls.requireComponent<Pong>();
}
QELT_REFLECT(Pong) {
    cls.base<Behaviour>();
    cls.component();
    // This closes the circle with Ping: adding Ping asks for Pong, which asks for Ping again. The
    // chain can end only if a component already on the object counts as present.
    cls.requireComponent<Ping>();
}

namespace {

using HostUtilEngineTest = ScriptUtilFixture;

TEST_F(HostUtilEngineTest, LayerNamesAndMasksFromScripts) {
    // Layer names are static state of LayerMask rather than of the fixture, so this one has to be
    // reset at the end of the test.
    LayerMask::SetLayerName(8, "Ground");
    GameObject* go = GameObject::create("Thing");
    // In Lua | binds tighter than ==, so the mask is compared with (1 << 5) | (1 << 4) = 48, and
    // the unknown name adds no bit. Lookups answer a miss with -1 or an empty string, while
    // writing layer 32 raises an error. The three dots in the error pattern each match any one
    // character.
    env->doString(R"(
        function Check(go)
            assert(LayerMask.NameToLayer('UI') == 5 and LayerMask.NameToLayer('Ignore Raycast') == 2)
            assert(LayerMask.NameToLayer('Ground') == 8 and LayerMask.NameToLayer('Nowhere') == -1)
            assert(LayerMask.NameToLayer('') == -1, 'unnamed layers are not found by the empty name')
            assert(LayerMask.LayerToName(4) == 'Water' and LayerMask.LayerToName(3) == '')
            assert(LayerMask.LayerToName(32) == '' and LayerMask.LayerToName(-1) == '')
            assert(LayerMask.GetMask('UI', 'Water', 'Nowhere') == (1 << 5) | (1 << 4))
            assert(LayerMask.GetMask() == 0)
            LuaCallHostUtil.SetLayer(go, LayerMask.NameToLayer('Ground'))
            assert(go.layer == 8)
            local ok, err = pcall(function() go.layer = 32 end)
            assert(not ok and err:find('%[0...31%]'), err)
        end
    )");
    env->function("Check").call<void>(go);
    LayerMask::ResetNames();
    EXPECT_EQ(LayerMask::NameToLayer("Ground"), -1);
}

TEST_F(HostUtilEngineTest, AddingAComponentAddsWhatItRequires) {
    GameObject* a = GameObject::create("A");
    GameObject* b = GameObject::create("B");
    b->addComponent<Wheel>();
    GameObject* c = GameObject::create("C");
    // The objects differ in where they start: a is bare, b already has its Wheel, and c meets the
    // mutual requirement. Counting with GetComponents is what would expose a duplicate; a check
    // against nil would not.
    env->doString(R"(
        function Check(a, b, c)
            a:AddComponent('Cart')
            assert(a:GetComponent('Wheel') ~= nil, 'the required wheel comes with the cart')
            LuaCallHostUtil.AddMissingComponent(b, 'Cart')
            assert(#b:GetComponents('Wheel') == 1, 'a present wheel is not added twice')
            c:AddComponent('Ping')
            assert(#c:GetComponents('Ping') == 1 and #c:GetComponents('Pong') == 1)
        end
    )");
    env->function("Check").call<void>(a, b, c);
    // The rule belongs to the engine, so C++ callers get it too.
    GameObject* d = GameObject::create("D");
    d->addComponent<Cart>();
    EXPECT_NE(d->getComponent<Wheel>(), nullptr);
}

TEST_F(HostUtilEngineTest, PlayQueuedNoReturnPlaysTheClipAfterTheCurrentOne) {
    GameObject* go = GameObject::create("Dancer");
    auto* legacy = go->addComponent<Animation>();
    // This is a snprintf pattern whose single %s takes the clip name, so a literal percent sign
    // added here would have to be doubled. The curve ends at 0.1 seconds and the clip plays once,
    // so the queued clip gets its turn soon.
    const char* clipText = R"({"name": "%s", "wrapMode": "Once",
        "curves": [{"type": "Transform", "property": "m_LocalPosition.x", "keys": [[0, 0], [0.1, 1]]}]})";
    for (const char* name : {"wave", "bow"}) {
        char text[512];
        std::snprintf(text, sizeof text, clipText, name);
        std::string error;
        auto clip = AnimationClip::fromJson(text, &error);
        ASSERT_TRUE(clip) << error;
        legacy->addClip(clip, name);
    }
    ASSERT_TRUE(legacy->play("wave"));
    // select('#', ...) counts the returned values, so 0 means that not even a nil comes back.
    env->doString("function Queue(a) return select('#', LuaCallHostUtil.PlayQueuedNoReturn(a, 'bow')) end");
    EXPECT_EQ(env->function("Queue").call<int>(legacy), 0);
    EXPECT_EQ(legacy->playingName(), "wave");
    // The limit of 200 frames turns a queue that never advances into a failed check below instead
    // of an endless loop.
    for (int i = 0; i < 200 && legacy->playingName() != "bow"; ++i) frame();
    EXPECT_EQ(legacy->playingName(), "bow");
}

TEST_F(HostUtilEngineTest, TriggerChoiceIsReadAsItsEnum) {
    GameObject* ghost = GameObject::create("Ghost");
    ghost->transform()->setPosition({0.0f, 0.0f, 5.0f});
    auto* box = ghost->addComponent<BoxCollider>();
    box->size = {2.0f, 2.0f, 2.0f};
    box->isTrigger = true;
    frame();
    // The box spans z from 4 to 6 and the ray reaches to 10 with every layer in the mask, so the
    // trigger choice alone decides between hit and miss. The bad values are a number, an unknown
    // name and a table; each must raise an error naming the expected enum instead of falling back
    // to a default.
    run(R"(
        local P = Framework.SDK.PhysicsRayExtend
        local o, d = Vector3(0, 0, 0), Vector3(0, 0, 1)
        local Q = QueryTriggerInteraction
        assert(P.Raycast(o, d, 10, -1, Q.Collide) and not P.Raycast(o, d, 10, -1, Q.Ignore))
        assert(P.Raycast(o, d, 10, -1, 'Collide'), 'a value named by its text')
        assert(P.Raycast(o, d, RaycastHit(), 10, -1, Q.Collide).collider ~= nil)
        for _, bad in ipairs({7, 'Sometimes', {}}) do
            local ok, err = pcall(P.Raycast, o, d, 10, -1, bad)
            assert(not ok and err:find('QueryTriggerInteraction expected'), tostring(err))
        end
    )");
}

TEST_F(HostUtilEngineTest, SameNameOverloadsFollowTheArgumentKindsAtOneCallSite) {
    GameObject* target = GameObject::create("Target");
    target->transform()->setPosition({0.0f, 0.0f, 5.0f});
    // The near face lies at z = 4, so a reach of 3 or 3.5 misses while 10 or 10.5 hits. Whole and
    // fractional reaches are both tried because Lua may hand them over as different number kinds.
    target->addComponent<BoxCollider>()->size = {2.0f, 2.0f, 2.0f};
    // In the script below, the local function cast funnels every shape through a single call site,
    // and the three rounds bring back shapes seen earlier after others have come between.
    frame();
    // One call site meets more argument shapes than the binding remembers; each call still gets the
    // overload its arguments pick.
    run(R"(
        local function cast(...) return Physics.Raycast(...) end
        local o, d = Vector3(0, 0, 0), Vector3(0, 0, 1)
        for round = 1, 3 do
            local hit = RaycastHit()
            assert(cast(o, d, hit, 10) == true and hit.collider ~= nil)
            assert(cast(o, d, 10) == true and cast(o, d, 3) == false)
            assert(cast(o, d, 3.5) == false and cast(o, d, 10.5) == true)
            assert(cast(Ray(o, d)) == true and cast(Ray(o, d), 2) == false)
            local rayHit = RaycastHit()
            assert(cast(Ray(o, d), rayHit, 10, -1) == true and math.abs(rayHit.distance - 4) < 1e-3)
            assert(cast(o, d, 10, nil) == true, 'a trailing nil is an argument left out')
            assert(cast(o, d, hit, 10, -1, 1) == true)
            local ok, err = pcall(cast, o, 'sideways')
            assert(not ok and err:find('no overload'), err)
        end
    )");
}

TEST(HostUtilExit, ExitAppEndsTheProcessAtOnce) {
    // ExitApp kills the process that calls it, so it runs in a child and the test runner survives
    // to look at the result.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In the child: a bare environment is enough, the call must not come back.
        lua::LuaEnv env;
        // If the call returns, the _exit after it ends the child with status 3 and without the
        // exit handlers copied from the parent, so the child never goes on to run further tests.
        env.doString("LuaCallHostUtil.ExitApp()");
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A normal exit fails here and prints its status, where 3 means that ExitApp came back.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
}  // namespace qelt::test
