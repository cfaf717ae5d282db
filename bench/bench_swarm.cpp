// Frames of a run with a big swarm, headless: the player rig of the game scene (forward mover,
// steering, the swarm on its kinematic body) with N fists from the shipped fist template, moving
// forward along the ground. Every frame is 0.02 s, so each one holds exactly one physics step.
//
//   BM_SwarmFrame/N       one frame: gameplay, physics step with N trigger spheres, animators, tweens
//   BM_SwarmAnimators/N   what the N fists' animators cost: rounds of the same rig built afresh,
//                         alternately with the fists' animators as shipped and with them disabled,
//                         each round timing the same frames one by one after both played the
//                         same start (every fist punched and moved once, all idle again), the
//                         animators then left on or disabled. "share" is (with - without) / with
//                         of the median frames; "idle_share" the same over the frames in which
//                         every fist's animator only idled (no punch playing, no event or
//                         transition due): animators that have nothing to do; "idle_of_run_frame"
//                         what those idle animators cost (idle frame with them minus the frame
//                         without) over the mean run frame with animators (the iteration time).
//                         "same_run" 1: both sides moved the player the same way
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "SwarmRig.h"
#include "animation/Animator.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_fist.h"

namespace {

struct Rig {
    platform::SceneObject* player = nullptr;
    Game_FistCreate* swarm = nullptr;
};

/// The player rig with `fists` fists, running, past the gain effects; null swarm when it did not fill.
Rig MakeRig(int fists) {
    using namespace platform;
    Game_FistCreate* swarm = benchrig::BuildPlayerRig();
    SceneObject* player = &swarm->transform().parent()->gameObject();
    Engine::Frame(0.02);
    if (!benchrig::FillSwarm(*swarm, fists, 200)) return {player, nullptr};
    GameControll::SetGameRun(true);
    for (int i = 0; i < 60; ++i) Engine::Frame(0.02);  // the gain effects have gone by now
    return {player, swarm};
}

void BM_SwarmFrame(benchmark::State& state) {
    using namespace platform;
    const Rig rig = MakeRig(int(state.range(0)));
    if (!rig.swarm) {
        state.SkipWithError("the swarm did not fill");
        Engine::Reset();
        return;
    }
    for (auto _ : state) Engine::Frame(0.02);
    state.counters["fists"] = double(rig.swarm->_disFist.size());
    state.counters["z"] = rig.player->transform().position().z;
    Engine::Reset();
}
BENCHMARK(BM_SwarmFrame)->Arg(20)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

/// The fists' animators, for the rig built last.
std::vector<platform::Animator*> FistAnimators(Game_FistCreate& swarm) {
    std::vector<platform::Animator*> out;
    for (const auto& [id, fist] : swarm._disFist)
        if (Game_fist* f = fist.TryGet())
            if (auto* a = f->Target ? f->Target->GetComponent<platform::Animator>() : nullptr)
                out.push_back(a);
    return out;
}

/// True when every animator is in its idle state with no trigger waiting (nothing to do but idle).
bool AllIdle(const std::vector<platform::Animator*>& animators) {
    for (const platform::Animator* a : animators)
        if (!a->IsInState("Idle") || a->IsTriggerSet("hit")) return false;
    return true;
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_SwarmAnimators(benchmark::State& state) {
    using namespace platform;
    using Clock = std::chrono::steady_clock;
    const int fists = int(state.range(0));
    constexpr int kFrames = 400;  // 8 s: three punches of every fist
    std::vector<double> with, without, withIdle;
    double withTotal = 0;
    double zWith = 0, zWithout = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool animated = pass == 0;
            const Rig rig = MakeRig(fists);
            if (!rig.swarm) {
                state.SkipWithError("the swarm did not fill");
                Engine::Reset();
                return;
            }
            const std::vector<Animator*> animators = FistAnimators(*rig.swarm);
            if (int(animators.size()) != fists) {
                state.SkipWithError("a fist has no animator");
                Engine::Reset();
                return;
            }
            // Both sides play on until every fist has punched (and so moved in the swarm) once
            // and all idle again: the same state, so the frames after differ only in animators.
            for (int i = 0; i < 150; ++i) Engine::Frame(0.02);
            for (int i = 0; i < 200 && !AllIdle(animators); ++i) Engine::Frame(0.02);
            if (!animated)
                for (Animator* a : animators) a->SetEnabled(false);
            double total = 0;
            for (int i = 0; i < kFrames; ++i) {
                const bool idleBefore = animated && AllIdle(animators);
                const auto t0 = Clock::now();
                Engine::Frame(0.02);
                const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                total += us;
                (animated ? with : without).push_back(us);
                if (idleBefore && AllIdle(animators)) withIdle.push_back(us);
            }
            (animated ? zWith : zWithout) = rig.player->transform().position().z;
            if (animated) state.SetIterationTime(total / kFrames / 1e6);
            if (animated) withTotal += total;
            Engine::Reset();
        }
    }
    const double w = MedianOf(with), wo = MedianOf(without), wi = MedianOf(withIdle);
    state.counters["with_us"] = w;
    state.counters["without_us"] = wo;
    state.counters["idle_with_us"] = wi;
    state.counters["idle_frames"] = double(withIdle.size()) / double(state.iterations());
    state.counters["share"] = w > 0 ? (w - wo) / w : 0;
    state.counters["idle_share"] = wi > 0 ? (wi - wo) / wi : 0;
    const double runFrame = with.empty() ? 0 : withTotal / double(with.size());
    state.counters["idle_of_run_frame"] = runFrame > 0 ? (wi - wo) / runFrame : 0;
    // Both sides moved the same player the same way: the frames did the same run.
    state.counters["same_run"] = zWith == zWithout ? 1 : 0;
}
BENCHMARK(BM_SwarmAnimators)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
