/*
 * Drives the physics API from Lua against a small scene: a wall and a ball in the 3D world and a
 * plate in the 2D world. The setup builds the objects and hands the ball to the script environment
 * as a global. Scripts check query results with their own asserts, while the effects of pushes are
 * read back from C++ after a fixed step has applied them.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "lua/LuaEnv.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace qelt {
namespace {

// Scripts reach the worlds through Physics and Physics2D and read the records they answer.
class PhysicsScriptTest : public PhysicsFixture {
protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        auto* wall = GameObject::create("Wall");
        wall->transform()->setPosition({0.0f, 1.0f, 5.0f});
        wall->addComponent<BoxCollider>()->size = {4.0f, 2.0f, 1.0f};  // front face at z = 4.5
        auto* ball = GameObject::create("Ball");
        ball->transform()->setPosition({0.0f, 1.0f, 9.0f});
        ball->addComponent<SphereCollider>()->radius = 0.5f;
        // With gravity off the ball hangs at y = 1 behind the wall, so the same ray along z meets
        // both.
        ball->addComponent<Rigidbody>()->useGravity = false;
        auto* plate = GameObject::create("Plate");
        // The plate covers x from 2 to 4 and y from -1 to 1, and has a 2D collider alone, so the
        // 3D queries do not see it.
        plate->transform()->setPosition({3.0f, 0.0f, 0.0f});
        plate->addComponent<BoxCollider2D>()->size = {2.0f, 2.0f};
        env.set("ball", ball);
    }
    // Runs the script inside a coroutine, as game code runs; a script error fails the test.
    void run(const std::string& script) {
        // A failing coroutine does not raise its error in the caller: resume returns false and the
        // message, and the assert turns that back into an error. The script becomes a function
        // body, so its locals end with the run and just globals such as ball carry over to the
        // next one.
        env.doString("local co = coroutine.create(function()\n" + script +
                     "\nend)\nlocal ok, err = coroutine.resume(co)\nassert(ok, err)");
    }
    lua::LuaEnv env;
};

TEST_F(PhysicsScriptTest, AScriptCastsRaysAndReadsTheHits) {
    // Along z the wall spans 4.5 to 5.5 and the ball starts at 8.5, so limits of 4 and 4.4 fall
    // short and a segment to 4.6 reaches. From z = 7 both are 1.5 away: a sphere of 2.2 touches
    // both, a capsule of 0.5 neither. A missed 3D ray answers false, whereas a missed 2D ray
    // answers a record whose collider is nil. The 2D ray is given no length, which leaves its
    // fraction near 0. The 2D box has full sizes: 1.5 + 0.6 = 2.1 reaches the plate at 2.
    run(R"(
        local near = function(a, b) return math.abs(a - b) < 1e-3 end
        local hit = RaycastHit()
        assert(Physics.Raycast(Vector3(0, 1, 0), Vector3(0, 0, 1), hit), 'the wall is ahead')
        assert(hit.collider.gameObject.name == 'Wall' and hit.gameObject.name == 'Wall')
        assert(near(hit.distance, 4.5) and near(hit.point.z, 4.5) and near(hit.normal.z, -1), tostring(hit.distance))

        -- A ray that stops short, or looks away, leaves the record as it was.
        local ray = Ray(Vector3(0, 1, 0), Vector3(0, 0, 1))
        assert(not Physics.Raycast(ray, hit, 4))
        assert(not Physics.Raycast(Vector3(0, 1, 0), Vector3(0, 0, -1), hit))
        assert(hit.collider.gameObject.name == 'Wall' and near(hit.distance, 4.5))
        assert(Physics.Raycast(ray) and not Physics.Raycast(ray, 4.4))
        assert(not Physics.Raycast(ray, 100, ~(1 << 0)), 'default layer masked out')

        local all = Physics.RaycastAll(ray)
        assert(all.Length == 2 and all[0].collider.name == 'Wall' and all[1].collider.name == 'Ball')
        assert(near(all[1].distance, 8.5), tostring(all[1].distance))

        local seen = RaycastHit()
        assert(Physics.Linecast(Vector3(0, 1, 0), Vector3(0, 1, 4.6), seen) and seen.collider.name == 'Wall')
        assert(not Physics.Linecast(Vector3(0, 1, 0), Vector3(0, 1, 4.4)))

        local around = Physics.OverlapSphere(Vector3(0, 1, 7), 2.2)
        assert(around.Length == 2, around.Length)
        assert(Physics.OverlapBox(Vector3(0, 1, 9), Vector3(0.1, 0.1, 0.1)).Length == 1)
        assert(Physics.OverlapCapsule(Vector3(-1, 1, 7), Vector3(1, 1, 7), 0.5).Length == 0)
        assert(Physics.CheckSphere(Vector3(0, 1, 9), 0.1, Physics.AllLayers, QueryTriggerInteraction.Ignore))

        local flat = Physics2D.Raycast(Vector2(0, 0), Vector2(1, 0))
        assert(flat.collider.gameObject.name == 'Plate' and near(flat.distance, 2) and near(flat.fraction, 0))
        assert(Physics2D.Raycast(Vector2(0, 0), Vector2(-1, 0)).collider == nil)
        assert(Physics2D.Linecast(Vector2(0, 0), Vector2(1.9, 0)).collider == nil)
        assert(Physics2D.RaycastAll(Vector2(0, 0), Vector2(1, 0)).Length == 1)
        assert(Physics2D.OverlapPoint(Vector2(3.5, 0.5)).gameObject.name == 'Plate')
        assert(Physics2D.OverlapCircle(Vector2(0, 0), 1.9) == nil)
        assert(Physics2D.OverlapBoxAll(Vector2(1.5, 0), Vector2(1.2, 1), 0).Length == 1)
    )");
}

TEST_F(PhysicsScriptTest, AScriptPushesABodyAndReadsItsVelocity) {
    // The impulse of 4 is divided by the mass of 2 and gives 2 m/s; the torque as a velocity
    // change gives 3 directly. Both show after the next fixed step.
    run(R"(
        local body = ball:GetComponent('Rigidbody')
        body.mass = 2
        body:AddForce(Vector3(0, 0, 4), ForceMode.Impulse)
        body:AddTorque(Vector3(0, 3, 0), ForceMode.VelocityChange)
    )");
    fixedSteps(1);
    EXPECT_NEAR(env.evaluate<float>("return ball:GetComponent('Rigidbody').velocity.z"), 2.0f, 1e-4f);
    EXPECT_NEAR(env.evaluate<float>("return ball:GetComponent('Rigidbody').angularVelocity.y"), 3.0f, 1e-3f);
    // Velocity is reset so that the next reading holds one step's gain alone. The mass of 2 is
    // still set from the first script, so a force of 2 adds 1 * dt along z, and gravity adds -1 *
    // dt along y whatever the mass.
    run(R"(
        Physics.gravity = Vector3(0, -1, 0)
        local body = ball:GetComponent('Rigidbody')
        body.useGravity = true
        body.velocity = Vector3(0, 0, 0)
        body:AddForce(Vector3(0, 0, 2))  -- a force by default
    )");
    fixedSteps(1);
    const float dt = float(engine->time().fixedDeltaTime());
    EXPECT_NEAR(env.evaluate<float>("return ball:GetComponent('Rigidbody').velocity.z"), 1.0f * dt, 1e-4f);
    EXPECT_NEAR(env.evaluate<float>("return ball:GetComponent('Rigidbody').velocity.y"), -1.0f * dt, 1e-4f);
}

}  // namespace
}  // namespace qelt
