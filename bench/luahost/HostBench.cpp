// The Lua host's frame path: what one engine frame with the host costs and allocates, and what its
// Update hook costs next to a bare lua_pcall of the same script function.
#include <benchmark/benchmark.h>

#include <lauxlib.h>
#include <lualib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/support/AllocationCount.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "src/luahost/MainLua.h"

using namespace qelt;

namespace {

// ---- Counting every growth through the Lua allocator (operator new is counted by the bench support)

long luaAllocations = 0;

void* countingLuaAlloc(void*, void* ptr, std::size_t oldSize, std::size_t size) {
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    if (!ptr || size > oldSize) ++luaAllocations;
    return std::realloc(ptr, size);
}

constexpr const char* kFirstLua = R"(
    local total = 0
    function Update(time, realtime, delta) total = total + time + realtime + delta end
    function LateUpdate() end
)";

// An engine on a manual clock with the host running kFirstLua (or no host at all).
struct Scene {
    explicit Scene(bool withHost) {
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        engine = std::make_unique<Engine>(std::move(manual));
        engine->console().setSink({});
        engine->application().setPersistentDataPath("/tmp/qelt-bench-luahost");
        if (withHost) {
            MainLua::EnvAllocator = &countingLuaAlloc;
            MainLua::LuaDic["First.FirstLua"] =
                std::make_shared<TextAsset>("First.FirstLua", toBytes(kFirstLua));
            host = GameObject::create("Launcher")->addComponent<MainLua>();
            MainLua::EnvAllocator = nullptr;
        }
        // Past the first frames' one-time work (start steps, first tick).
        for (int i = 0; i < 250; ++i) frame();
    }
    void frame() {
        clock->advance(1.0 / 60.0);
        engine->frameLoop().step();
    }

    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    MainLua* host = nullptr;
};

void reportAllocations(benchmark::State& state, long cpp, long lua) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["new/frame"] = static_cast<double>(cpp) / frames;
    state.counters["lua_alloc/frame"] = static_cast<double>(lua) / frames;
}

// ---- One engine frame with and without the host

void BM_FrameWithHost(benchmark::State& state) {
    Scene scene(true);
    const long cpp0 = static_cast<long>(bench::AllocationCount::calls());
    const long lua0 = luaAllocations;
    for (auto _ : state) scene.frame();
    reportAllocations(state, static_cast<long>(bench::AllocationCount::calls()) - cpp0,
                      luaAllocations - lua0);
}
BENCHMARK(BM_FrameWithHost);

void BM_FrameWithoutHost(benchmark::State& state) {
    Scene scene(false);
    const long cpp0 = static_cast<long>(bench::AllocationCount::calls());
    for (auto _ : state) scene.frame();
    reportAllocations(state, static_cast<long>(bench::AllocationCount::calls()) - cpp0, 0);
}
BENCHMARK(BM_FrameWithoutHost);

// ---- The host's Update hook against a bare protected call of the same function

void BM_HostUpdateHook(benchmark::State& state) {
    Scene scene(true);
    // The same typed hook the host holds for "Update", fetched from its environment.
    MainLua::UpdateD update = scene.host->GetEnv()->hook<void(float, float, float)>("Update");
    const long cpp0 = static_cast<long>(bench::AllocationCount::calls());
    const long lua0 = luaAllocations;
    float t = 0.0f;
    for (auto _ : state) {
        update(t, t, 0.016f);
        t += 0.016f;
    }
    reportAllocations(state, static_cast<long>(bench::AllocationCount::calls()) - cpp0,
                      luaAllocations - lua0);
}
BENCHMARK(BM_HostUpdateHook);

void BM_RawLuaPcall(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, kFirstLua);
    lua_getglobal(L, "Update");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    float t = 0.0f;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, t);
        lua_pushnumber(L, t);
        lua_pushnumber(L, 0.016f);
        if (lua_pcall(L, 3, 0, 0) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
        t += 0.016f;
    }
    lua_close(L);
}
BENCHMARK(BM_RawLuaPcall);

}  // namespace

BENCHMARK_MAIN();
