// Each operation through the registry-driven binding against a hand-written plain Lua C API
// binding doing the same work, in the same run; prints the ratios and the bytes the Lua
// allocator handed out per fill-in-place call and per hook call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Vector3.h"
#include "lua/LuaEnv.h"

using namespace qelt;
using namespace qelt::lua;

namespace {

// ---- The class both bindings expose

class Counter : public Object {
    QELT_OBJECT(Counter)
public:
    Counter() : Object("counter") {}
    int Value = 0;
    float scale() const { return scale_; }
    int Add(int v) { return Value += v; }
    static int Twice(int v) { return v * 2; }
    void Fill(Vector3& out) const { out = Vector3(1, 2, 3); }
    Counter* Spawn() {
        spawned.push_back(std::make_unique<Counter>());
        return spawned.back().get();
    }
    std::vector<std::unique_ptr<Counter>> spawned;

private:
    float scale_ = 1.5f;
};

QELT_REFLECT(Counter) {
    cls.field("Value", &Counter::Value);
    cls.property("Scale", &Counter::scale);
    cls.method<&Counter::Add>("Add");
    cls.method<&Counter::Fill>("Fill");
    cls.method<&Counter::Spawn>("Spawn");
    cls.staticMethod<&Counter::Twice>("Twice");
}

// ---- Counting allocator

struct AllocCounter {
    std::size_t allocations = 0;
    std::size_t bytes = 0;
};

void* countingAlloc(void* ud, void* ptr, std::size_t oldSize, std::size_t size) {
    auto* c = static_cast<AllocCounter*>(ud);
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    if (!ptr || size > oldSize) {
        ++c->allocations;
        c->bytes += ptr ? size - oldSize : size;
    }
    return std::realloc(ptr, size);
}

// ---- The hand-written binding: a userdata holding the lifeline, a metatable with an __index
// function over a method table, and one C function per member.
//
// How the baseline is kept fair: its userdata carry a tag just as the binding's do (a magic word
// and the address of their type's descriptor), and `self`, value arguments and the finalizer's
// argument are checked the way the binding checks its own, and the way the best plain code would:
// a full userdata, large enough, with the right magic and type. (luaL_checkudata, a registry
// look-up of the metatable by name and a metatable comparison per call, would make the baseline
// slower than the binding for no reason of the binding's own.) Metatables are found by address in
// the registry, as the binding finds its own.

constexpr std::uint32_t kRawMagic = 0x52415755u;
const char kRawCounterType = 0;  // their addresses name the two types
const char kRawVectorType = 0;

struct RawTag {
    std::uint32_t magic = kRawMagic;
    const void* type = nullptr;
};

struct RawCounterUd : RawTag {
    std::shared_ptr<ObjectLifeline> lifeline;
};

struct RawVectorUd : RawTag {
    Vector3 value;
};

template <class Ud>
Ud* rawCheck(lua_State* L, int index, const char* type, const char* name) {
    if (lua_type(L, index) == LUA_TUSERDATA && lua_rawlen(L, index) >= sizeof(Ud)) {
        auto* ud = static_cast<Ud*>(lua_touserdata(L, index));
        if (ud->magic == kRawMagic && ud->type == type) return ud;
    }
    luaL_typeerror(L, index, name);
    return nullptr;
}

void rawSetMetatable(lua_State* L, const char* type) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, type);
    lua_setmetatable(L, -2);
}

Counter* rawSelf(lua_State* L) {
    auto* ud = rawCheck<RawCounterUd>(L, 1, &kRawCounterType, "RawCounter");
    if (ud->lifeline->destroyed || !ud->lifeline->object) luaL_error(L, "destroyed");
    return static_cast<Counter*>(ud->lifeline->object);
}

int rawCacheRef = LUA_NOREF;

void rawPushCounter(lua_State* L, Counter* c) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, rawCacheRef);
    if (lua_rawgetp(L, -1, c->lifeline().get()) == LUA_TUSERDATA) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    auto* ud = new (lua_newuserdatauv(L, sizeof(RawCounterUd), 0)) RawCounterUd();
    ud->type = &kRawCounterType;
    ud->lifeline = c->lifeline();
    rawSetMetatable(L, &kRawCounterType);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, c->lifeline().get());
    lua_remove(L, -2);
}

int rawAdd(lua_State* L) {
    Counter* c = rawSelf(L);
    lua_pushinteger(L, c->Add(static_cast<int>(luaL_checkinteger(L, 2))));
    return 1;
}

int rawTwice(lua_State* L) {
    lua_pushinteger(L, Counter::Twice(static_cast<int>(luaL_checkinteger(L, 1))));
    return 1;
}

int rawFill(lua_State* L) {
    Counter* c = rawSelf(L);
    c->Fill(rawCheck<RawVectorUd>(L, 2, &kRawVectorType, "RawVector3")->value);
    return 0;
}

int rawSpawn(lua_State* L) {
    rawPushCounter(L, rawSelf(L)->Spawn());
    return 1;
}

int rawIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    const char* key = lua_tostring(L, 2);
    Counter* c = rawSelf(L);
    if (key && std::strcmp(key, "Value") == 0) {
        lua_pushinteger(L, c->Value);
        return 1;
    }
    if (key && std::strcmp(key, "Scale") == 0) {
        lua_pushnumber(L, c->scale());
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int rawNewIndex(lua_State* L) {
    const char* key = lua_tostring(L, 2);
    Counter* c = rawSelf(L);
    if (key && std::strcmp(key, "Value") == 0) {
        c->Value = static_cast<int>(luaL_checkinteger(L, 3));
        return 0;
    }
    return luaL_error(L, "no field %s", key);
}

// A script reaches __gc through getmetatable and may call it on anything, or twice: like the
// binding's finalizer, this one checks the tag and clears it once the payload is destroyed.
int rawGc(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_rawlen(L, 1) < sizeof(RawCounterUd)) return 0;
    auto* ud = static_cast<RawCounterUd*>(lua_touserdata(L, 1));
    if (ud->magic != kRawMagic || ud->type != &kRawCounterType) return 0;
    ud->~RawCounterUd();
    ud->magic = 0;
    return 0;
}

int rawNewVector(lua_State* L) {
    auto* ud = new (lua_newuserdatauv(L, sizeof(RawVectorUd), 0)) RawVectorUd();
    ud->type = &kRawVectorType;
    rawSetMetatable(L, &kRawVectorType);
    return 1;
}

void installRawBinding(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    rawCacheRef = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRawCounterType);
    lua_newtable(L);
    lua_pushcfunction(L, rawAdd);
    lua_setfield(L, -2, "Add");
    lua_pushcfunction(L, rawFill);
    lua_setfield(L, -2, "Fill");
    lua_pushcfunction(L, rawSpawn);
    lua_setfield(L, -2, "Spawn");
    lua_pushcclosure(L, rawIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, rawNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, rawGc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRawVectorType);

    lua_newtable(L);
    lua_pushcfunction(L, rawTwice);
    lua_setfield(L, -2, "Twice");
    lua_setglobal(L, "RawCounter");
    lua_pushcfunction(L, rawNewVector);
    lua_setglobal(L, "RawVector3");
}

// ---- Shared set-up: one environment with both bindings and the same loops for each.

constexpr int kLoop = 1000;
constexpr int kRounds = 301;

struct World {
    AllocCounter allocs;
    LuaEnv env{countingAlloc, &allocs};
    Counter ours;
    Counter raw;
    World() {
        lua_State* L = env.state();
        installRawBinding(L);
        env.set("ours", &ours);
        rawPushCounter(L, &raw);
        lua_setglobal(L, "raw");
        env.doString(R"(
            oursVector = Vector3(0, 0, 0)
            rawVector = RawVector3()
            loops = {}
            local N = )" +
                     std::to_string(kLoop) + R"(
            function loops.member(o) for i = 1, N do o:Add(1) end end
            -- The class table in a local, as the objects of the other loops are: a global look-up
            -- per call would time the global table's layout (its string hashes are seeded per
            -- process), not the binding.
            function loops.staticOurs() local C = Counter for i = 1, N do C.Twice(i) end end
            function loops.staticRaw() local C = RawCounter for i = 1, N do C.Twice(i) end end
            function loops.fieldGet(o) local x for i = 1, N do x = o.Value end end
            function loops.fieldSet(o) for i = 1, N do o.Value = i end end
            function loops.propertyGet(o) local x for i = 1, N do x = o.Scale end end
            function loops.spawn(o) for i = 1, N do o:Spawn() end end
            function loops.fill(o, v) for i = 1, N do o:Fill(v) end end
            function hook(a, b, c) end
            -- Runs a loop on the named globals.
            function runLoop(name, object, extra) loops[name](object and _G[object], extra and _G[extra]) end
        )");
    }
};

World& world() {
    static World w;
    return w;
}

// Both sides' loops are entered the way the frame loop enters scripts: a call through the
// environment (a script entered by a plain lua_pcall of someone else's makes each bound call
// count itself as entered, which the frame path never pays).
void enterLoop(const char* loop, const char* object, const char* extra) {
    static LuaFunction run = world().env.function("runLoop");
    run.call(loop, object, extra);
}

void runLoop(benchmark::State& state, const char* loop, const char* object, const char* extra = nullptr) {
    for (auto _ : state) {
        try {
            enterLoop(loop, object, extra);
        } catch (const LuaError& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_MemberCall_Binding(benchmark::State& s) {
    runLoop(s, "member", "ours");
}
void BM_MemberCall_Raw(benchmark::State& s) {
    runLoop(s, "member", "raw");
}
void BM_StaticCall_Binding(benchmark::State& s) {
    runLoop(s, "staticOurs", nullptr);
}
void BM_StaticCall_Raw(benchmark::State& s) {
    runLoop(s, "staticRaw", nullptr);
}
void BM_FieldGet_Binding(benchmark::State& s) {
    runLoop(s, "fieldGet", "ours");
}
void BM_FieldGet_Raw(benchmark::State& s) {
    runLoop(s, "fieldGet", "raw");
}
void BM_FieldSet_Binding(benchmark::State& s) {
    runLoop(s, "fieldSet", "ours");
}
void BM_FieldSet_Raw(benchmark::State& s) {
    runLoop(s, "fieldSet", "raw");
}
void BM_PropertyGet_Binding(benchmark::State& s) {
    runLoop(s, "propertyGet", "ours");
}
void BM_PropertyGet_Raw(benchmark::State& s) {
    runLoop(s, "propertyGet", "raw");
}
void BM_FillInPlace_Binding(benchmark::State& s) {
    runLoop(s, "fill", "ours", "oursVector");
}
void BM_FillInPlace_Raw(benchmark::State& s) {
    runLoop(s, "fill", "raw", "rawVector");
}

void spawnLoop(benchmark::State& s, const char* object, Counter& owner) {
    lua_State* L = world().env.state();
    for (auto _ : s) {
        try {
            enterLoop("spawn", object, nullptr);
        } catch (const LuaError& e) {
            s.SkipWithError(e.what());
            break;
        }
        s.PauseTiming();
        lua_gc(L, LUA_GCCOLLECT);
        owner.spawned.clear();
        s.ResumeTiming();
    }
    s.SetItemsProcessed(s.iterations() * kLoop);
}
void BM_NewObject_Binding(benchmark::State& s) {
    spawnLoop(s, "ours", world().ours);
}
void BM_NewObject_Raw(benchmark::State& s) {
    spawnLoop(s, "raw", world().raw);
}

void BM_HookCall_Binding(benchmark::State& s) {
    auto hook = world().env.hook<void(float, float, float)>("hook");
    float t = 0;
    for (auto _ : s) {
        for (int i = 0; i < kLoop; ++i) hook(t, 1.0f, 0.016f);
        t += 1;
    }
    s.SetItemsProcessed(s.iterations() * kLoop);
}

void BM_HookCall_Raw(benchmark::State& s) {
    lua_State* L = world().env.state();
    lua_getglobal(L, "hook");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    float t = 0;
    for (auto _ : s) {
        for (int i = 0; i < kLoop; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushnumber(L, t);
            lua_pushnumber(L, 1.0f);
            lua_pushnumber(L, 0.016f);
            if (lua_pcall(L, 3, 0, 0) != LUA_OK) {
                s.SkipWithError(lua_tostring(L, -1));
                lua_pop(L, 1);
                break;
            }
        }
        t += 1;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    s.SetItemsProcessed(s.iterations() * kLoop);
}

BENCHMARK(BM_MemberCall_Binding);
BENCHMARK(BM_MemberCall_Raw);
BENCHMARK(BM_StaticCall_Binding);
BENCHMARK(BM_StaticCall_Raw);
BENCHMARK(BM_FieldGet_Binding);
BENCHMARK(BM_FieldGet_Raw);
BENCHMARK(BM_FieldSet_Binding);
BENCHMARK(BM_FieldSet_Raw);
BENCHMARK(BM_PropertyGet_Binding);
BENCHMARK(BM_PropertyGet_Raw);
BENCHMARK(BM_NewObject_Binding);
BENCHMARK(BM_NewObject_Raw);
BENCHMARK(BM_HookCall_Binding);
BENCHMARK(BM_HookCall_Raw);
BENCHMARK(BM_FillInPlace_Binding);
BENCHMARK(BM_FillInPlace_Raw);

// ---- Ratios: the two sides of each operation timed in alternation.

using Clock = std::chrono::steady_clock;

// One batch of kLoop calls through the named Lua loop; returns the nanoseconds it took.
double timeLoop(const char* loop, const char* object, const char* extra) {
    auto t0 = Clock::now();
    try {
        enterLoop(loop, object, extra);
    } catch (const LuaError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(1);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

double timeHook(bool binding) {
    static auto hook = world().env.hook<void(float, float, float)>("hook");
    lua_State* L = world().env.state();
    static int ref = [L] {
        lua_getglobal(L, "hook");
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }();
    auto t0 = Clock::now();
    if (binding) {
        for (int i = 0; i < kLoop; ++i) hook(static_cast<float>(i), 1.0f, 0.016f);
    } else {
        for (int i = 0; i < kLoop; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushnumber(L, static_cast<float>(i));
            lua_pushnumber(L, 1.0f);
            lua_pushnumber(L, 0.016f);
            if (lua_pcall(L, 3, 0, 0) != LUA_OK) std::exit(1);
        }
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

struct Op {
    const char* name;
    double target;  // 0: no target, reported only
    std::function<double()> binding;
    std::function<double()> raw;
};

struct Ratio {
    double best;    // best binding batch over best baseline batch
    double median;  // median of the rounds' own ratios
};

Ratio measureRatio(const Op& op, int rounds) {
    double best[2] = {1e300, 1e300};
    std::vector<double> perRound;
    perRound.reserve(static_cast<std::size_t>(rounds));
    lua_State* L = world().env.state();
    // New objects leave garbage and live objects behind: each batch of them starts from the same
    // collected heap, outside the timing, so that neither side pays for the other's leftovers.
    const bool creates = std::strcmp(op.name, "NewObject") == 0;
    auto batch = [&](const std::function<double()>& side) {
        if (creates) {
            lua_gc(L, LUA_GCCOLLECT);
            world().ours.spawned.clear();
            world().raw.spawned.clear();
        }
        return side();
    };
    for (int r = 0; r < rounds; ++r) {
        // Each side goes first in every other round, so that neither inherits the other's
        // leftovers (collector debt, cache state) more often.
        double binding, raw;
        if (r % 2 == 0) {
            binding = batch(op.binding);
            raw = batch(op.raw);
        } else {
            raw = batch(op.raw);
            binding = batch(op.binding);
        }
        best[0] = std::min(best[0], binding);
        best[1] = std::min(best[1], raw);
        perRound.push_back(binding / raw);
    }
    std::nth_element(perRound.begin(), perRound.begin() + rounds / 2, perRound.end());
    return {best[0] / best[1], perRound[static_cast<std::size_t>(rounds / 2)]};
}

// Bytes the Lua allocator hands out over `calls` calls of `body`.
template <class F>
std::size_t bytesPer(int calls, F body) {
    AllocCounter& c = world().allocs;
    body(8);  // warm up: metatables, caches, call-info records
    std::size_t before = c.bytes;
    body(calls);
    return (c.bytes - before) / static_cast<std::size_t>(calls);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const Op ops[] = {
        {"MemberCall", 1.05, [] { return timeLoop("member", "ours", nullptr); },
         [] { return timeLoop("member", "raw", nullptr); }},
        {"StaticCall", 1.05, [] { return timeLoop("staticOurs", nullptr, nullptr); },
         [] { return timeLoop("staticRaw", nullptr, nullptr); }},
        {"FieldGet", 1.20, [] { return timeLoop("fieldGet", "ours", nullptr); },
         [] { return timeLoop("fieldGet", "raw", nullptr); }},
        {"FieldSet", 1.20, [] { return timeLoop("fieldSet", "ours", nullptr); },
         [] { return timeLoop("fieldSet", "raw", nullptr); }},
        {"PropertyGet", 1.20, [] { return timeLoop("propertyGet", "ours", nullptr); },
         [] { return timeLoop("propertyGet", "raw", nullptr); }},
        {"NewObject", 1.15, [] { return timeLoop("spawn", "ours", nullptr); },
         [] { return timeLoop("spawn", "raw", nullptr); }},
        {"HookCall", 1.05, [] { return timeHook(true); }, [] { return timeHook(false); }},
        {"FillInPlace", 0, [] { return timeLoop("fill", "ours", "oursVector"); },
         [] { return timeLoop("fill", "raw", "rawVector"); }},
    };
    // A round times one batch of each side back to back, so that load from other processes
    // hits both alike; the target is checked against the median of the rounds' ratios.
    std::printf(
        "\nratios (binding / tag-checked hand-written Lua C API, %d alternating batches of %d calls):\n",
        kRounds, kLoop);
    std::printf("  %-12s %8s %8s\n", "", "median", "best");
    for (const Op& op : ops) {
        Ratio ratio = measureRatio(op, kRounds);
        std::printf("  %-12s %7.3fx %7.3fx", op.name, ratio.median, ratio.best);
        if (op.target > 0)
            std::printf("  [<= %.2fx] %s", op.target, ratio.median <= op.target ? "ok" : "OVER");
        std::printf("\n");
    }

    lua_State* L = world().env.state();
    std::size_t fillBytes = bytesPer(100000, [&](int n) {
        for (int i = 0; i < n; ++i) {
            lua_getglobal(L, "ours");
            lua_getfield(L, -1, "Fill");
            lua_insert(L, -2);
            lua_getglobal(L, "oursVector");
            lua_call(L, 2, 0);
        }
    });
    auto hook = world().env.hook<void(float, float, float)>("hook");
    std::size_t hookBytes = bytesPer(100000, [&](int n) {
        for (int i = 0; i < n; ++i) hook(static_cast<float>(i), 1.0f, 0.016f);
    });
    std::printf("bytes allocated by Lua per call: fill in place %zu [0] %s, hook %zu [0] %s\n", fillBytes,
                fillBytes == 0 ? "ok" : "OVER", hookBytes, hookBytes == 0 ? "ok" : "OVER");
    benchmark::Shutdown();
    return 0;
}
