// The per-frame cost of the engine core: driving behaviours whose update does nothing, and
// resuming routines that wait for the next frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace qelt {
namespace {

// The empty override leaves only the cost of reaching each behaviour in the timed frame.
class Idle : public Behaviour {
    QELT_OBJECT(Idle)
protected:
    void update() override {}
};

// Has no update of its own; it is there to own the routines started on it.
class Host : public Behaviour {
    QELT_OBJECT(Host)
};

// The engine takes ownership of the clock, so the pointer is read before the move and is valid
// only while the returned engine lives.
std::unique_ptr<Engine> quietEngine(ManualClock*& clock) {
    auto manual = std::make_unique<ManualClock>();
    clock = manual.get();
    auto engine = std::make_unique<Engine>(std::move(manual));
    engine->console().setSink({});
    // Fixed steps would add their own pass over the behaviours; the frame here has none.
    engine->time().setFixedDeltaTime(1000.0);
    return engine;
}

void BM_FrameWithIdleBehaviours(benchmark::State& state) {
    ManualClock* clock = nullptr;
    auto engine = quietEngine(clock);
    const auto count = state.range(0);
    for (int64_t i = 0; i < count; ++i) GameObject::create("idle")->addComponent<Idle>();
    engine->frameLoop().step();  // start pass
    for (auto _ : state) {
        // With 1/60 s a frame, 60,000 steps add up to the 1000 s fixed step.
        clock->advance(1.0 / 60.0);
        engine->frameLoop().step();
    }
    // Inverting the rate gives seconds per behaviour: 10,000 behaviours at 50 us a frame come to
    // 5e-9, shown as 5n.
    state.counters["ns_per_behaviour"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithIdleBehaviours)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Never finishes, so the number of waiting routines stays the same however many frames are run.
Routine spin() {
    for (;;) co_await nextFrame();
}

void BM_RoutineResume(benchmark::State& state) {
    ManualClock* clock = nullptr;
    auto engine = quietEngine(clock);
    const auto count = state.range(0);
    Host* host = GameObject::create("host")->addComponent<Host>();
    // Every call to spin() makes a separate routine, so a single host carries all of them.
    for (int64_t i = 0; i < count; ++i) host->startCoroutine(spin());
    for (auto _ : state) {
        clock->advance(1.0 / 60.0);
        engine->frameLoop().step();
    }
    state.counters["ns_per_resume"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelt

BENCHMARK_MAIN();
