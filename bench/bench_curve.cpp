// Cost of evaluating a keyframed curve (budget: 50 ns for a curve of 3,000 keys).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "animation/AnimationCurve.h"

using namespace platform;

namespace {

/// A replay channel: one key per 0.02 s physics step.
AnimationCurve Samples(int keys) {
    AnimationCurve c;
    for (int i = 0; i < keys; ++i) c.AddKey(float(i) * 0.02f, std::sin(float(i) * 0.1f) * 3.0f);
    return c;
}

/// Times spread over the whole curve in an order the branch predictor cannot learn.
std::vector<float> ScatteredTimes(int keys) {
    std::vector<float> t(4096);
    uint32_t x = 12345;
    for (float& v : t) {
        x = x * 1664525u + 1013904223u;
        v = float(x >> 8) / float(1u << 24) * float(keys) * 0.02f;
    }
    return t;
}

void BM_EvaluateScattered(benchmark::State& state) {
    const int keys = int(state.range(0));
    const AnimationCurve c = Samples(keys);
    const std::vector<float> times = ScatteredTimes(keys);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.Evaluate(times[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateScattered)->Arg(30)->Arg(3000)->Arg(300000);

/// Playback: the read time moves forward by one physics step per call.
void BM_EvaluatePlayback(benchmark::State& state) {
    const int keys = int(state.range(0));
    const AnimationCurve c = Samples(keys);
    const float end = float(keys) * 0.02f;
    float t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.Evaluate(t));
        t += 0.013f;
        if (t > end) t = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluatePlayback)->Arg(3000);

/// Recording: appending one sample per step to a growing curve.
void BM_AppendKey(benchmark::State& state) {
    AnimationCurve c;
    int i = 0;
    for (auto _ : state) {
        if (i == 100000) {
            state.PauseTiming();
            c.Clear();
            i = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(c.AddKey(float(i) * 0.02f, float(i)));
        ++i;
    }
}
BENCHMARK(BM_AppendKey);

}  // namespace

BENCHMARK_MAIN();
