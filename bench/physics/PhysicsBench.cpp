// A ray cast from a Lua script through the registry (Physics.Raycast filling a hit record in
// place, Physics2D.Raycast answering one) against the same query of the same world from a
// hand-written Lua C function, in the same run; prints the ratios and the bytes allocated per call
// (by Lua, by operator new, and by Bullet's aligned allocator).
#include <benchmark/benchmark.h>

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/AllocationCount.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorld2D.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/RaycastHit2D.h"
#include "lua/LuaEnv.h"
#include "lua/Stack.h"

using namespace qelt;

// ---- Counting every allocation of the process while a measurement is on

namespace {
// Gates the Lua and Bullet counters, so scene building and warm-up add nothing to them.
bool counting = false;
std::size_t bulletBytes = 0;

void* bulletAlloc(std::size_t size) {
    if (counting) bulletBytes += size;
    return std::malloc(size);
}
void bulletFree(void* p) {
    std::free(p);
}

struct LuaCounter {
    std::size_t bytes = 0;
};
// Follows the lua_Alloc contract: a size of 0 frees the block. For a new block oldSize carries a
// type tag, not a size, so the whole size is counted; growth from 64 to 96 bytes adds 32, and
// shrinking adds nothing.
void* luaAlloc(void* ud, void* ptr, std::size_t oldSize, std::size_t size) {
    auto* c = static_cast<LuaCounter*>(ud);
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    if (counting && (!ptr || size > oldSize)) c->bytes += ptr ? size - oldSize : size;
    return std::realloc(ptr, size);
}
}  // namespace

namespace {

// ---- The hand-written side: reads the binding's value userdata the way the best plain code
// would (a tag check, no registry look-up) and calls the world directly.

int rawRaycast(lua_State* L) {
    auto* origin = lua::toValue<Vector3>(L, 1);
    auto* direction = lua::toValue<Vector3>(L, 2);
    // Points into the script's own hit record, so the query fills that record and the call returns
    // only a boolean.
    auto* hit = lua::toValue<RaycastHit>(L, 3);
    // luaL_error does not return, so the dereferences below are reached only with three valid
    // pointers.
    if (!origin || !direction || !hit)
        return luaL_error(L, "RawPhysics.Raycast(Vector3, Vector3, RaycastHit, number)");
    const float distance = static_cast<float>(luaL_checknumber(L, 4));
    lua_pushboolean(L, PhysicsWorld::current().raycast(*origin, *direction, *hit, distance));
    return 1;
}

int rawRaycast2D(lua_State* L) {
    auto* origin = lua::toValue<Vector2>(L, 1);
    auto* direction = lua::toValue<Vector2>(L, 2);
    if (!origin || !direction) return luaL_error(L, "RawPhysics2D.Raycast(Vector2, Vector2, number)");
    const float distance = static_cast<float>(luaL_checknumber(L, 3));
    // Each call puts a fresh hit value on the stack, unlike the 3D version, which reuses the
    // caller's.
    lua::pushValue(L, PhysicsWorld2D::current().raycast(*origin, *direction, distance));
    return 1;
}

// Calls per batch; the number is also pasted into the script as N, so per-call figures divide by
// what really ran.
constexpr int kLoop = 1000;
// Odd, so that the median is a single element: index 100 has 100 ratios on either side.
constexpr int kRounds = 201;

// A field of 60 boxes in 3D and in 2D; the rays cross it and hit one near the far side.
struct Scene {
    Scene() : engine(std::make_unique<ManualClock>()) {
        for (int i = 0; i < 60; ++i) {
            // Ten columns by six rows, 3 units apart. Box 9 lands at x = 27, z = 3, the first in
            // the path of a ray from (27, 0, 0) along z; boxes 19 to 59 of that column stand
            // behind it.
            const float x = float(i % 10) * 3.0f;
            const float z = float(i / 10) * 3.0f + 3.0f;
            GameObject* go = GameObject::create("Box" + std::to_string(i));
            go->transform()->setPosition({x, 0.0f, z});
            go->addComponent<BoxCollider>();
            GameObject* flat = GameObject::create("Flat" + std::to_string(i));
            flat->transform()->setPosition({x, z, 0.0f});
            flat->addComponent<BoxCollider2D>();
        }
        // No frame has run since the objects were placed, so both worlds are brought up to date by
        // hand before the first query.
        PhysicsWorld::current().syncTransforms();
        PhysicsWorld2D::current().syncTransforms();
        lua_State* L = env.state();
        // The raw functions get the same table-and-field shape as the registry's, so both loops
        // run the same Lua code around the call.
        lua_newtable(L);
        lua_pushcfunction(L, rawRaycast);
        lua_setfield(L, -2, "Raycast");
        lua_setglobal(L, "RawPhysics");
        lua_newtable(L);
        lua_pushcfunction(L, rawRaycast2D);
        lua_setfield(L, -2, "Raycast");
        lua_setglobal(L, "RawPhysics2D");
        // The vectors and the hit record are created once and captured by the loops, which keeps
        // their allocation out of the measurement.
        env.doString(R"(
            local N = )" +
                     std::to_string(kLoop) + R"(
            local origin, direction, hit = Vector3(27, 0, 0), Vector3(0, 0, 1), RaycastHit()
            local origin2, direction2 = Vector2(27, 0), Vector2(0, 1)
            loops = {}
            function loops.ours() local P = Physics for i = 1, N do P.Raycast(origin, direction, hit, 100) end end
            function loops.raw() local P = RawPhysics for i = 1, N do P.Raycast(origin, direction, hit, 100) end end
            function loops.ours2D() local P = Physics2D for i = 1, N do P.Raycast(origin2, direction2, 100) end end
            function loops.raw2D() local P = RawPhysics2D for i = 1, N do P.Raycast(origin2, direction2, 100) end end
            function check()
                assert(Physics.Raycast(origin, direction, hit, 100) and hit.collider.name == 'Box9', 'ours 3D')
                assert(RawPhysics.Raycast(origin, direction, hit, 100) and hit.collider.name == 'Box9', 'raw 3D')
                assert(Physics2D.Raycast(origin2, direction2, 100).collider.name == 'Flat9', 'ours 2D')
                assert(RawPhysics2D.Raycast(origin2, direction2, 100).collider.name == 'Flat9', 'raw 2D')
            end
        )");
        // Confirms before any timing that both sides hit the same box in 3D and in 2D.
        env.doString("check()");
    }
    Engine engine;
    // Declared ahead of env, which receives its address and may allocate through it while being
    // constructed and destroyed.
    LuaCounter luaBytes;
    lua::LuaEnv env{luaAlloc, &luaBytes};
};

// Built on first use, which comes after main has installed the Bullet allocator.
Scene& scene() {
    static Scene s;
    return s;
}

double timeLoop(const char* loop) {
    lua_State* L = scene().env.state();
    // Leaves just the loop function on the stack, looked up before the clock starts. lua_pcall
    // then removes it, so the stack is balanced on return.
    lua_getglobal(L, "loops");
    lua_getfield(L, -1, loop);
    lua_remove(L, -2);
    const auto t0 = std::chrono::steady_clock::now();
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    // Nanoseconds for the whole batch, not for one call.
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void runLoop(benchmark::State& state, const char* loop) {
    for (auto _ : state) timeLoop(loop);
    state.SetItemsProcessed(state.iterations() * kLoop);
}
void BM_Raycast3D_Registry(benchmark::State& s) {
    runLoop(s, "ours");
}
void BM_Raycast3D_Raw(benchmark::State& s) {
    runLoop(s, "raw");
}
void BM_Raycast2D_Registry(benchmark::State& s) {
    runLoop(s, "ours2D");
}
void BM_Raycast2D_Raw(benchmark::State& s) {
    runLoop(s, "raw2D");
}
BENCHMARK(BM_Raycast3D_Registry);
BENCHMARK(BM_Raycast3D_Raw);
BENCHMARK(BM_Raycast2D_Registry);
BENCHMARK(BM_Raycast2D_Raw);

// Registry time over raw time, so 1.00 means equal and larger means the registry is slower.
struct Ratio {
    double median;
    double best;
};

// Alternating batches, each side first in every other round, so that load from other processes
// and leftover collector debt fall on both alike.
Ratio measure(const char* ours, const char* raw) {
    std::vector<double> ratios;
    double best[2] = {1e300, 1e300};
    for (int r = 0; r < kRounds; ++r) {
        // a is always the registry side and b the raw one, whichever ran first.
        double a, b;
        if (r % 2 == 0) {
            a = timeLoop(ours);
            b = timeLoop(raw);
        } else {
            b = timeLoop(raw);
            a = timeLoop(ours);
        }
        best[0] = std::min(best[0], a);
        best[1] = std::min(best[1], b);
        ratios.push_back(a / b);
    }
    // Only the middle element has to be in its sorted place, so a full sort is not needed.
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    // best divides the fastest batch of each side, and the two may come from different rounds.
    return {ratios[kRounds / 2], best[0] / best[1]};
}

struct Bytes {
    double lua, cpp, bullet;
};

// Bytes handed out per call over one batch of the loop, after a warm-up batch; the collector is
// stopped so that its own work does not blur the figure.
Bytes bytesPerCall(const char* loop) {
    lua_State* L = scene().env.state();
    // The warm-up lets one-time growth happen before the counters are reset.
    timeLoop(loop);
    lua_gc(L, LUA_GCSTOP);
    scene().luaBytes.bytes = bulletBytes = 0;
    counting = true;
    // This counter is not gated by counting, so its share is the difference between two readings.
    const std::size_t newBefore = bench::AllocationCount::bytes();
    timeLoop(loop);
    const std::size_t newBytes = bench::AllocationCount::bytes() - newBefore;
    counting = false;
    lua_gc(L, LUA_GCRESTART);
    // Clears what piled up while the collector was stopped, so the next path does not inherit it.
    lua_gc(L, LUA_GCCOLLECT);
    // Sums growth without subtracting frees: 56,000 bytes over a batch of 1,000 calls prints as
    // 56.0.
    return {double(scene().luaBytes.bytes) / kLoop, double(newBytes) / kLoop, double(bulletBytes) / kLoop};
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before anything allocates through Bullet, because a block from its default
    // allocator would otherwise reach bulletFree, which expects malloc's.
    btAlignedAllocSetCustom(bulletAlloc, bulletFree);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf(
        "\nray casts from Lua, registry / hand-written Lua C function (%d alternating batches of %d):\n",
        kRounds, kLoop);
    std::printf("  %-34s %8s %8s\n", "", "median", "best");
    const struct {
        const char* name;
        const char* ours;
        const char* raw;
    } ops[] = {{"Physics.Raycast (hit filled in place)", "ours", "raw"},
               {"Physics2D.Raycast (hit answered)", "ours2D", "raw2D"}};
    // The limit is judged on the median; the best ratio is only printed. An "OVER" does not change
    // the exit code.
    for (const auto& op : ops) {
        const Ratio r = measure(op.ours, op.raw);
        std::printf("  %-34s %7.3fx %7.3fx  [<= 1.10x] %s\n", op.name, r.median, r.best,
                    r.median <= 1.10 ? "ok" : "OVER");
    }
    std::printf("bytes allocated per call (Lua / operator new / Bullet):\n");
    const struct {
        const char* name;
        const char* loop;
        // Marks the paths expected to allocate nothing. The 2D calls produce a new hit record, so
        // they get figures but no verdict.
        bool nonAlloc;
    } paths[] = {{"Physics.Raycast, hit in place", "ours", true},
                 {"hand-written, hit in place", "raw", true},
                 {"Physics2D.Raycast, new hit record", "ours2D", false},
                 {"hand-written 2D, new hit record", "raw2D", false}};
    for (const auto& p : paths) {
        const Bytes b = bytesPerCall(p.loop);
        std::printf("  %-34s %6.1f / %6.1f / %6.1f", p.name, b.lua, b.cpp, b.bullet);
        // Comparing with exactly 0 works because each figure is a byte count divided by 1,000,
        // which is zero only when nothing was counted.
        if (p.nonAlloc) std::printf("  [0] %s", b.lua + b.cpp + b.bullet == 0 ? "ok" : "OVER");
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
