/*
 * Times single operations of the math types: matrix product and inverse, building a transform,
 * rotating a vector, converting angles and sampling a curve. Inputs are built before each loop,
 * and passing one through DoNotOptimize makes the compiler assume it may have changed, so the work
 * cannot be computed once and reused. Results go through the same call so that they are not
 * discarded.
 */
#include <benchmark/benchmark.h>

#include "engine/math/AnimationCurve.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"

namespace {

using namespace qelt;

void BM_MatrixMultiply(benchmark::State& state) {
    Matrix4x4 a = Matrix4x4::trs({1, 2, 3}, Quaternion::euler(10, 20, 30), {1, 2, 3});
    Matrix4x4 b = Matrix4x4::perspective(60.0f, 1.5f, 0.3f, 1000.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Matrix4x4 r = b * a;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state) {
    Matrix4x4 a = Matrix4x4::trs({1, 2, 3}, Quaternion::euler(10, 20, 30), {1, 2, 3});
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Matrix4x4 r = a.inverse();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MatrixInverse);

void BM_Trs(benchmark::State& state) {
    Vector3 p{1, 2, 3};
    Quaternion q = Quaternion::euler(10, 20, 30);
    Vector3 s{1, 2, 3};
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        Matrix4x4 r = Matrix4x4::trs(p, q, s);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Trs);

void BM_QuaternionRotateVector(benchmark::State& state) {
    Quaternion q = Quaternion::euler(10, 20, 30);
    Vector3 v{1, 2, 3};
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        Vector3 r = q * v;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_QuaternionRotateVector);

void BM_EulerRoundTrip(benchmark::State& state) {
    Vector3 e{10, 20, 30};
    for (auto _ : state) {
        benchmark::DoNotOptimize(e);
        Vector3 r = Quaternion::euler(e).eulerAngles();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_EulerRoundTrip);

void BM_CurveEvaluate(benchmark::State& state) {
    std::vector<Keyframe> keys;
    // Keys sit one unit apart with values cycling through 0, 1 and 2.
    for (int i = 0; i < state.range(0); ++i)
        keys.emplace_back(static_cast<float>(i), static_cast<float>(i % 3), 0.5f, -0.5f);
    AnimationCurve curve(keys);
    float t = 0.0f;
    const float end = static_cast<float>(state.range(0));
    for (auto _ : state) {
        t += 0.37f;
        // The step is smaller than any end used here, so one subtraction is enough: with two keys,
        // 1.85 + 0.37 = 2.22 wraps to 0.22. The last key lies at end - 1, so times from there up
        // to end sample beyond it.
        if (t >= end) t -= end;
        benchmark::DoNotOptimize(curve.evaluate(t));
    }
}
BENCHMARK(BM_CurveEvaluate)->Arg(2)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
