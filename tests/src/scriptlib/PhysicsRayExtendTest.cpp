/*
 * Casts rays from Lua at a single box and checks the forms that return a boolean, fill a record,
 * or fill a shared buffer. The fixture places the box before each test, so the expected distances
 * follow from its position. The first case covers PhysicsRayExtend, the second the LuaCallHostUtil
 * forms with their buffer, and the last measures that repeated calls of both kinds allocate
 * nothing. The buffer must be created with InitRaycastHitArray before it is used.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "tests/src/scriptlib/ScriptUtilFixture.h"

namespace qelt::test {
namespace {

// A 2 m box centred at (0, 0, 5) on layer 8: its near face is the plane z = 4.
class RayQueryTest : public ScriptUtilFixture {
protected:
    void SetUp() override {
        ScriptUtilFixture::SetUp();
        GameObject* go = GameObject::create("Target");
        go->setLayer(8);
        go->transform()->setPosition({0.0f, 0.0f, 5.0f});
        go->addComponent<BoxCollider>()->size = {2.0f, 2.0f, 2.0f};
        // The frame comes after layer, position and size are all set, so the queries meet the box
        // in its final state.
        frame();
    }
};

TEST_F(RayQueryTest, HitFormsReturnTheFilledRecordAndAgreeWithTheBooleanForms) {
    // Passing a RaycastHit selects the form that returns the record; without one the answer is a
    // boolean. Since the record comes back on a miss as well, callers must test its collider.
    // Layer 8 corresponds to the mask 1 << 8 = 256, while mask 1 covers layer 0 only and misses
    // the box. The line ending at z = 3 stops short of the face at 4.
    run(R"(
        local P = Framework.SDK.PhysicsRayExtend
        local o, d = Vector3(0, 0, 0), Vector3(0, 0, 1)
        local hit = RaycastHit()
        local back = P.Raycast(o, d, hit)
        assert(rawequal(back, hit), 'the same record comes back')
        assert(hit.collider ~= nil and hit.gameObject.name == 'Target')
        assert(math.abs(hit.distance - 4) < 1e-3 and math.abs(hit.point.z - 4) < 1e-3)
        assert(P.Raycast(o, d) == true and P.Raycast(Ray(o, d), 10, 256) == true)
        -- within reach, mask, trigger choice; then out of reach and masked out
        assert(P.Raycast(o, d, 3.5) == false and P.Raycast(o, d, 10, 1) == false)
        local miss = P.Raycast(Ray(o, Vector3(0, 1, 0)), RaycastHit(), 100, -1, 2)
        assert(miss.collider == nil, 'a miss leaves an empty collider')
        assert(P.Raycast(Ray(o, d), RaycastHit(), 10, 1).collider == nil)
        local all = P.RaycastAll(o, d)
        assert(#all == 1 and all[0].collider == hit.collider)
        assert(#P.RaycastAll(Ray(o, d), 3) == 0)
        assert(P.Linecast(o, Vector3(0, 0, 10)) and not P.Linecast(o, Vector3(0, 0, 3)))
        local l = P.Linecast(o, Vector3(0, 0, 10), RaycastHit(), 256)
        assert(math.abs(l.point.z - 4) < 1e-3)
    )");
}

TEST_F(RayQueryTest, HostRaysFillTheSharedBufferAndReportMisses) {
    // The call returns the buffer and a count: #hits is the capacity of 4, not the number of hits,
    // so loops must stop at n. After a miss the count is 0 but the earlier record is still there.
    // The position form overwrites (9, 9, 9) with zero on a miss. The last cast reuses a record
    // that was filled before, so its result must come from the new cast and not from what the
    // record held.
    run(R"(
        local U = LuaCallHostUtil
        local ok, err = pcall(U.RaycastAllNonAlloc, Vector3(0,0,0), Vector3(0,0,1), 100, -1)
        assert(not ok and err:find('InitRaycastHitArray'), err)
        U.InitRaycastHitArray(4)
        local first = U._raycastHits
        U.InitRaycastHitArray(4)
        local hits, n = U.RaycastAllNonAlloc(Vector3(0,0,0), Vector3(0,0,1), 100, -1)
        local again, m = U.RaycastAllNonAlloc(Vector3(0,0,0), Vector3(0,0,1), 100, -1)
        assert(rawequal(hits, again), 'the buffer object is reused')
        assert(n == 1 and m == 1 and #hits == 4 and hits[0].gameObject.name == 'Target')
        local _, none = U.RaycastAllNonAlloc(Vector3(0,0,0), Vector3(0,1,0), 100, -1)
        assert(none == 0 and hits[0].collider ~= nil, 'records behind count are stale')
        U.InitRaycastHitArray(2)
        assert(#U._raycastHits == 2)

        local pos = Vector3(9, 9, 9)
        assert(U.Raycast(Vector3(0,0,0), Vector3(0,1,0), pos, 100, -1) == false)
        assert(pos.x == 0 and pos.y == 0 and pos.z == 0, 'a miss gives the zero vector')
        assert(U.Raycast(Vector3(0.5,0,0), Vector3(0,0,1), pos, 100, -1) and math.abs(pos.z - 4) < 1e-3)
        local rec = RaycastHit()
        assert(U.Raycast(Ray(Vector3(0,0,0), Vector3(0,0,1)), rec) and rec.collider ~= nil)
        assert(U.RaycastLayerMask(Ray(Vector3(0,0,0), Vector3(0,0,1)), 1, rec) == false)
        assert(U.Raycast(Ray(Vector3(0,0,0), Vector3(0,1,0)), rec) == false, 'an old hit is no hit')
    )");
}

TEST_F(RayQueryTest, NonAllocPathsAllocateNothingPerCall) {
    // The names are globals so that Rays, defined in a separate chunk, can reach them. Each call
    // form runs once here, which creates the buffer and gets first-use costs out of the way.
    run(R"(
        U, P = LuaCallHostUtil, Framework.SDK.PhysicsRayExtend
        o, d, hit = Vector3(0,0,0), Vector3(0,0,1), RaycastHit()
        U.InitRaycastHitArray(4)
        U.RaycastAllNonAlloc(o, d, 100, -1)
        P.Raycast(o, d, hit, 100, -1)
        P.Raycast(o, d, 100, -1)
    )");
    env->doString(R"(
        function Rays(n)
            for i = 1, n do
                U.RaycastAllNonAlloc(o, d, 100, -1)
                P.Raycast(o, d, hit, 100, -1)
                P.Raycast(o, d, 100, -1)
            end
        end
    )");
    allocatedByRounds("Rays", 1);
    // The cost of a round must be zero for 1000 rounds to match one; setup costs that occur once
    // per measurement cancel out.
    EXPECT_EQ(allocatedByRounds("Rays", 1000), allocatedByRounds("Rays", 1));
}

}  // namespace
}  // namespace qelt::test
