// The animation pass over 1,000 objects, each with a two-clip mixer, against a hand-written loop that
// samples the same curves and blends them into the same transforms. Reports allocations per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/support/AllocationCount.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/PlayableHandle.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace {

constexpr int kObjects = 1000;
constexpr double kFrame = 1.0 / 60.0;

std::shared_ptr<qelt::AnimationClip> clip(float scale) {
    auto c = std::make_shared<qelt::AnimationClip>("c");
    c->setWrapMode(qelt::WrapMode::Loop);
    const char* props[] = {"m_LocalPosition.x", "m_LocalPosition.y", "m_LocalPosition.z"};
    for (const char* p : props)
        c->setCurve("", "Transform", p,
                    qelt::AnimationCurve({{0, 0, 0, scale}, {0.5f, scale, 0, 0}, {1, 0, -scale, 0}}));
    return c;
}

// Both sides animate the same scene: 1,000 objects, each with an animation controller and a graph of
// a two-clip mixer, made in the same order so their memory lies alike. The hand-written loop leaves
// the graphs stopped and writes the transforms itself.
struct Scene {
    std::unique_ptr<qelt::Engine> engine;
    qelt::ManualClock* clock = nullptr;
    std::shared_ptr<qelt::AnimationClip> a = clip(1), b = clip(3);
    std::vector<qelt::PlayableGraph> graphs;
    std::vector<qelt::Transform*> transforms;

    explicit Scene(bool play) {
        auto manual = std::make_unique<qelt::ManualClock>();
        clock = manual.get();
        engine = std::make_unique<qelt::Engine>(std::move(manual));
        for (int i = 0; i < kObjects; ++i) {
            qelt::GameObject* go = qelt::GameObject::create("o");
            auto* animator = go->addComponent<qelt::Animator>();
            auto g = qelt::PlayableGraph::Create("g");
            auto mixer = g.CreateMixerPlayable(2, true);
            mixer.ConnectInput(0, g.CreateClipPlayable(a), 0, 0.3f);
            mixer.ConnectInput(1, g.CreateClipPlayable(b), 0, 0.7f);
            g.CreateAnimationOutput("out", animator).SetSourcePlayable(mixer);
            if (play) g.Play();
            graphs.push_back(g);
            transforms.push_back(go->transform());
        }
        for (int i = 0; i < 3; ++i) step();  // playing
    }
    void step() {
        clock->advance(kFrame);
        engine->frameLoop().step();
    }
};

// Steps the scene once per iteration, then runs `animate`; every row reports the same counters,
// so every output format takes them all.
template <class Animate>
void runFrames(benchmark::State& state, Scene& scene, Animate animate) {
    std::size_t frames = 0;
    const std::size_t before = qelt::bench::AllocationCount::calls();
    for (auto _ : state) {
        scene.step();
        animate();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        double(qelt::bench::AllocationCount::calls() - before) / double(frames);
    state.counters["objects"] = kObjects;
}

void BM_GraphPass(benchmark::State& state) {
    Scene scene(true);
    runFrames(state, scene, [] {});
}
BENCHMARK(BM_GraphPass)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenLoop(benchmark::State& state) {
    Scene scene(false);
    const auto& a = scene.a->curves();
    const auto& b = scene.b->curves();
    double t = 3 * kFrame;
    runFrames(state, scene, [&] {
        t += kFrame;
        const float ft = static_cast<float>(t - std::floor(t));
        for (qelt::Transform* tr : scene.transforms) {
            qelt::Vector3 p;
            float* axes[] = {&p.x, &p.y, &p.z};
            for (int k = 0; k < 3; ++k)
                *axes[k] = 0.3f * a[k].curve.evaluate(ft) + 0.7f * b[k].curve.evaluate(ft);
            tr->setLocalPosition(p);
        }
    });
}
BENCHMARK(BM_HandWrittenLoop)->Unit(benchmark::kMicrosecond);

// The frame of the same scene with nothing animated: what both rows above spend outside animation.
void BM_FrameOnly(benchmark::State& state) {
    Scene scene(false);
    runFrames(state, scene, [] {});
}
BENCHMARK(BM_FrameOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
