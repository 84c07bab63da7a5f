// Ray casts from a script through PhysicsRayExtend and through LuaCallHostUtil's buffer, against
// the same Bullet query from a hand-written Lua C function; and the NoGc calls. Each benchmark
// reports the Lua bytes allocated per call (counter "bytes/call").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "lua/LuaEnv.h"
#include "lua/Stack.h"

namespace qelt {
namespace {

// Running total of bytes Lua asked for. It only grows: frees and shrinks subtract nothing, so the
// difference between two readings is what was allocated between them, not what is still live.
std::size_t g_allocated = 0;

// The allocator handed to the Lua state. Lua signals a free with a new size of 0, which must
// return null.
void* countingAlloc(void*, void* ptr, std::size_t osize, std::size_t nsize) {
    if (nsize == 0) {
        std::free(ptr);
        return nullptr;
    }
    // Only growth is counted: a block going from 16 to 48 bytes adds 32. For a new block ptr is
    // null and osize may hold Lua's tag for the kind of object instead of a size, so it is taken
    // as 0.
    if (nsize > (ptr ? osize : 0)) g_allocated += nsize - (ptr ? osize : 0);
    return std::realloc(ptr, nsize);
}

// The baseline: the world's query read straight off the stack, as anyone would write it by hand.
int handRaycast(lua_State* L) {
    const Vector3 origin = *lua::checkValue<Vector3>(L, 1);
    const Vector3 direction = *lua::checkValue<Vector3>(L, 2);
    RaycastHit hit;
    lua_pushboolean(
        L, PhysicsWorld::current().raycast(origin, direction, hit, static_cast<float>(lua_tonumber(L, 3)),
                                           static_cast<std::int32_t>(lua_tointeger(L, 4))));
    // Only the yes or no goes back to Lua; the hit stays in C++, which makes this the counterpart
    // of the bool form of P.Raycast.
    return 1;
}

// The baseline of the buffered path: the world's all-hits query, its count handed back.
int handRaycastAll(lua_State* L) {
    const Vector3 origin = *lua::checkValue<Vector3>(L, 1);
    const Vector3 direction = *lua::checkValue<Vector3>(L, 2);
    // Whatever the query allocates in C++ does not pass through countingAlloc, so bytes/call shows
    // the Lua side alone.
    lua_pushinteger(
        L, static_cast<lua_Integer>(PhysicsWorld::current()
                                        .raycastAll(origin, direction, static_cast<float>(lua_tonumber(L, 3)),
                                                    static_cast<std::int32_t>(lua_tointeger(L, 4)))
                                        .size()));
    return 1;
}

// The scene and script state the benchmarks share. The engine is declared before the environment,
// so it is built first and destroyed last.
struct World {
    World() : engine(std::make_unique<ManualClock>()), env(&countingAlloc, nullptr) {
        engine.frameLoop().step();
        for (int i = 0; i < 20; ++i) {
            GameObject* go = GameObject::create("Box" + std::to_string(i));
            // Five columns 3 apart and four rows 3 apart: box 7 stands at x = 2 * 3 = 6, z = 5 + 1
            // * 3 = 8. The scripts' ray runs along z at x = 0.5, where boxes 0, 5, 10 and 15 stand
            // in line.
            go->transform()->setPosition(
                {static_cast<float>(i % 5) * 3.0f, 0.0f, 5.0f + static_cast<float>(i / 5) * 3.0f});
            go->addComponent<BoxCollider>()->size = {2.0f, 2.0f, 2.0f};
        }
        GameObject::create("Cam")->addComponent<Camera>();
        // No frame is stepped after the boxes are placed, so their transforms are handed to the
        // physics world here, before the first ray.
        PhysicsWorld::current().syncTransforms();
        env.registerFunction("Hand.Raycast", handRaycast);
        env.registerFunction("Hand.RaycastAll", handRaycastAll);
        // The arguments and result holders are globals made once, so the loops construct none of
        // their own. Each ray loop fetches its function into a local first, keeping the table
        // lookup out of the repeated part. One round of NoGcLoop is four script calls, and its
        // per-call figures cover all four.
        env.doString(R"(
            o, d, hit = Vector3(0.5, 0.25, 0), Vector3(0, 0, 1), RaycastHit()
            P, U = Framework.SDK.PhysicsRayExtend, LuaCallHostUtil
            U.InitRaycastHitArray(8)
            t = GameObject.Find('Box0').transform
            cam = GameObject.Find('Cam'):GetComponent('Camera')
            v, c, m, a, b = Vector3(), Color(), Matrix4x4.identity, Color(0, 0, 0, 1), Color(1, 1, 1, 1)
            function HandLoop(n) local f = Hand.Raycast for i = 1, n do f(o, d, 100, -1) end end
            function HandAllLoop(n) local f = Hand.RaycastAll for i = 1, n do f(o, d, 100, -1) end end
            function ExtendBoolLoop(n) local f = P.Raycast for i = 1, n do f(o, d, 100, -1) end end
            function ExtendHitLoop(n) local f = P.Raycast for i = 1, n do f(o, d, hit, 100, -1) end end
            function NonAllocLoop(n) local f = U.RaycastAllNonAlloc for i = 1, n do f(o, d, 100, -1) end end
            function NoGcLoop(n)
                for i = 1, n do
                    t:GetPositionNoGc(v); a:LerpNoGc(b, 0.5, c); m:MultiplyPointNoGc(o, v)
                    cam:WorldToScreenPointNoGc(o, v)
                end
            end
        )");
    }
    Engine engine;
    lua::LuaEnv env;
};

World& world() {
    // Built by the first benchmark that runs and kept for the rest, so they all share one Lua
    // state.
    static World w;
    return w;
}

void runLoop(benchmark::State& state, const char* loop) {
    World& w = world();
    auto f = w.env.function(loop);
    constexpr int kRounds = 1000;
    // An untimed first run, so that one-time allocations such as stack growth stay out of the
    // figures.
    f.call<void>(kRounds);
    // A collection would fall into some iterations and not others. While the collector is stopped,
    // garbage piles up until the restart below.
    w.env.doString("collectgarbage('stop')");
    std::size_t bytes = 0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocated;
        f.call<void>(kRounds);
        bytes += g_allocated - before;
        calls += kRounds;
    }
    w.env.doString("collectgarbage('restart')");
    state.SetItemsProcessed(calls);
    state.counters["bytes/call"] = static_cast<double>(bytes) / static_cast<double>(calls);
    // Rate and invert together give seconds per call: 1,000,000 calls in 0.5 s make 5e-7, which
    // the console prints as 500n.
    state.counters["ns/call"] = benchmark::Counter(static_cast<double>(calls),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RayHandWrittenCFunction(benchmark::State& s) {
    runLoop(s, "HandLoop");
}
void BM_RayAllHandWrittenCFunction(benchmark::State& s) {
    runLoop(s, "HandAllLoop");
}
void BM_RayPhysicsRayExtendBool(benchmark::State& s) {
    runLoop(s, "ExtendBoolLoop");
}
void BM_RayPhysicsRayExtendHit(benchmark::State& s) {
    runLoop(s, "ExtendHitLoop");
}
void BM_RayLuaCallHostUtilNonAlloc(benchmark::State& s) {
    runLoop(s, "NonAllocLoop");
}
void BM_NoGcCalls(benchmark::State& s) {
    runLoop(s, "NoGcLoop");
}

BENCHMARK(BM_RayHandWrittenCFunction);
BENCHMARK(BM_RayPhysicsRayExtendBool);
BENCHMARK(BM_RayPhysicsRayExtendHit);
BENCHMARK(BM_RayAllHandWrittenCFunction);
BENCHMARK(BM_RayLuaCallHostUtilNonAlloc);
BENCHMARK(BM_NoGcCalls);

}  // namespace
}  // namespace qelt

BENCHMARK_MAIN();
