// Cost of the tween service's per-frame update and of creating tweens.
#include <benchmark/benchmark.h>

#include <vector>

#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "tween/Tween.h"

using namespace platform;

namespace {

/// One frame's update of N running transform tweens (endless, so the count stays steady).
void BM_UpdateMoves(benchmark::State& state) {
    Engine::Reset();
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        Ref<Transform> t(&SceneObject::Create("x")->transform());
        Tweens::Move(t, {float(i), 1, 2}, 1.0f).SetLoops(-1, LoopType::Yoyo);
    }
    for (auto _ : state) Tweens::Update(1.0f / 60, 1.0f / 60);
    state.SetItemsProcessed(state.iterations() * n);
    Engine::Reset();
}
BENCHMARK(BM_UpdateMoves)->Arg(100)->Arg(1000)->Arg(10000);

/// The screen pop: a two-step scale sequence built, run to its end (30 frames) and dropped.
void BM_ShowSequenceLifetime(benchmark::State& state) {
    Engine::Reset();
    Ref<Transform> t(&SceneObject::Create("screen")->transform());
    for (auto _ : state) {
        Tweens::NewSequence()
            .Append(Tweens::Scale(t, 1.2f, 0.2f))
            .Append(Tweens::Scale(t, 1.0f, 0.3f))
            .SetUpdate(true);
        for (int f = 0; f < 30; ++f) Tweens::Update(1.0f / 60, 1.0f / 60);
    }
    Engine::Reset();
}
BENCHMARK(BM_ShowSequenceLifetime);

}  // namespace

BENCHMARK_MAIN();
