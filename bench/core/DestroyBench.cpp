// Destroying many sibling scene objects, in the orders the engine and scripts use: first to last,
// last to first (scene unload and shutdown), shuffled; and shutting an engine down with them.
// ns_per_object should stay flat from 1k to 100k objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace qelt {
namespace {

enum Order { FirstToLast, LastToFirst, Shuffled };

std::unique_ptr<Engine> quietEngine() {
    auto engine = std::make_unique<Engine>(std::make_unique<ManualClock>());
    engine->console().setSink({});
    return engine;
}

void perObject(benchmark::State& state, std::int64_t count) {
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Siblings under the scene (roots) when state.range(2) is 0, else under one parent object.
void BM_DestroySiblings(benchmark::State& state) {
    auto engine = quietEngine();
    const auto count = state.range(0);
    const auto order = static_cast<Order>(state.range(1));
    const bool underParent = state.range(2) != 0;
    std::mt19937 random(7);
    // Kept across iterations, so that its own freeing is not part of the timing.
    std::vector<GameObject*> objects;
    objects.reserve(static_cast<std::size_t>(count));
    for (auto _ : state) {
        state.PauseTiming();
        GameObject* parent = underParent ? GameObject::create("parent") : nullptr;
        objects.clear();
        for (std::int64_t i = 0; i < count; ++i)
            objects.push_back(GameObject::create("sibling", parent ? parent->transform() : nullptr));
        if (order == LastToFirst) std::reverse(objects.begin(), objects.end());
        if (order == Shuffled) std::shuffle(objects.begin(), objects.end(), random);
        state.ResumeTiming();
        for (GameObject* object : objects) destroyImmediate(object);
        state.PauseTiming();
        if (parent) destroyImmediate(parent);
        state.ResumeTiming();
    }
    perObject(state, count);
}

void destroyArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "order", "child"});
    for (int child : {0, 1})
        for (int order : {FirstToLast, LastToFirst, Shuffled})
            for (int n : {1000, 10000, 100000}) b->Args({n, order, child});
}
BENCHMARK(BM_DestroySiblings)->Apply(destroyArgs)->Unit(benchmark::kMillisecond);

void BM_ShutdownWithRootObjects(benchmark::State& state) {
    const auto count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = quietEngine();
        for (std::int64_t i = 0; i < count; ++i) GameObject::create("root");
        state.ResumeTiming();
        engine.reset();
    }
    perObject(state, count);
}
BENCHMARK(BM_ShutdownWithRootObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelt

BENCHMARK_MAIN();
