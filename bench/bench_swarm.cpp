// Frames of a run with a big swarm, headless: the player rig of the game scene (forward mover,
// steering, the swarm on its kinematic body) with N fists from the shipped fist template, moving
// forward along the ground. Every frame is 0.02 s, so each one holds exactly one physics step.
//
//   BM_SwarmFrame/N   one frame: gameplay, physics step with N trigger spheres, animators, tweens
//   BM_SwarmAnimators/N   the share of the frame that the N fists' animators take while they idle:
//                     each iteration times a frame and, apart from it, one more pass of the
//                     animators (so they run at twice the rate: a pessimistic share)
#include <benchmark/benchmark.h>

#include <chrono>

#include "SwarmRig.h"
#include "animation/Animator.h"
#include "gameplay/GameControll.h"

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

void BM_SwarmAnimators(benchmark::State& state) {
    using namespace platform;
    using Clock = std::chrono::steady_clock;
    const Rig rig = MakeRig(int(state.range(0)));
    if (!rig.swarm) {
        state.SkipWithError("the swarm did not fill");
        Engine::Reset();
        return;
    }
    double frame = 0, animators = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Engine::Frame(0.02);
        const auto t1 = Clock::now();
        Animator::UpdateAll();
        const auto t2 = Clock::now();
        frame += std::chrono::duration<double, std::micro>(t1 - t0).count();
        animators += std::chrono::duration<double, std::micro>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = double(state.iterations());
    state.counters["frame_us"] = frame / n;
    state.counters["animators_us"] = animators / n;
    state.counters["share"] = frame > 0 ? animators / frame : 0;
    state.counters["fists"] = double(rig.swarm->_disFist.size());
    Engine::Reset();
}
BENCHMARK(BM_SwarmAnimators)->Arg(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
