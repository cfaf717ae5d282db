// The replay's costs at N fists, headless, on the run rig of bench_swarm (forward mover, steering,
// the swarm on its kinematic body, N fists from the shipped fist template moving along the
// ground) with the first track beside it (its enemies, ragdoll bones, boss and markers are
// recorded as in a real run, far enough to the side that the swarm never meets them). Frames of
// 0.02 s: one physics step each.
//
//   BM_RunFrame/N          one frame of the run, nothing recorded: the reference
//   BM_RunFrameRecorded/N  the same frame while the run's recorder records
//   BM_RecordStep/N        the recording work of one physics step alone, over a 30 s level (1,500
//                          steps), as the first level of a game records it: into the blocks the
//                          recorder prepared as its scene loaded, then fresh memory (nothing kept
//                          from an earlier recording). Each step the run's frame goes on untimed
//                          (everything moves as it does in the game: the mover, the camera, the
//                          fists' punches and new places in the swarm, the enemies' idle
//                          animation), then the timed part: the recorder's step (new fists, fists
//                          let go), then the manager's: the fist batch goes through the N fists in
//                          one pass, the scene batch through the mover, the camera, the enemies,
//                          their bones and the boss, and the colour batch through the bodies' and
//                          markers' colours. Counters: recorded objects, MB of samples held after
//                          the 30 s (capacity, all entities and batches), and the share of
//                          object-steps that stored a sample (the objects that moved)
//   BM_RecordStepAfterALevel/N  the same after a first 30 s level was recorded and its scene
//                          left: the next recording writes into the blocks that one kept (up to
//                          their cap of 64 MB)
//   BM_PlaybackStep/N      one physics step of playback of a 30 s recording: every recorded
//                          object posed (the fists' stand-ins, the scene's parts, the colours)
//
// Budget: BM_RecordStep at most 10 % of BM_RunFrame at the same N; at most 30 MB of
// samples for a 30 s level at 200 fists.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "SwarmRig.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_RunRecorder.h"
#include "replay/ReplayBatch.h"
#include "replay/ReplayEntity.h"
#include "replay/ReplayManager.h"
#include "resources/ResourcesMa.h"
#include "scene/Scene.h"

namespace {

using namespace platform;

constexpr int kLevelSteps = 1500;  // 30 s of 0.02 s physics steps

struct Rig {
    Game_FistCreate* swarm = nullptr;
    Game_RunRecorder* recorder = nullptr;
};

/// The run with `fists` fists, the run going on; with a recorder when `record` (then recording).
bool BuildRig(benchmark::State& state, int fists, bool record, Rig& rig) {
    rig.swarm = benchrig::BuildPlayerRig();
    if (SceneObject* track = ResourcesMa::Load<SceneObject>("Prefabs/Level/Enemy_1", true)) {
        track->transform().SetPosition({500, 0, 0});
        track->SetActive(true);
    }
    if (record) rig.recorder = SceneObject::Create("RunRecorder")->AddComponent<Game_RunRecorder>();
    Engine::Frame(0.02);
    if (!benchrig::FillSwarm(*rig.swarm, fists, 40)) {
        state.SkipWithError("the swarm did not fill");
        return false;
    }
    GameControll::SetGameRun(true);
    for (int i = 0; i < 60; ++i) Engine::Frame(0.02);  // the gain effects have gone by now
    if (record && !rig.recorder->IsRecording()) {
        state.SkipWithError("the recorder did not start");
        return false;
    }
    return true;
}

/// Bytes of samples held by every entity and batch of the scene (capacity); `recorded` counts the
/// recorded objects (an entity's, or each member of a batch), `stored` the samples the batches
/// stored.
std::size_t SampleBytes(std::size_t* recorded, std::size_t* stored = nullptr) {
    std::size_t bytes = 0, n = 0, samples = 0;
    for (SceneObject* root : SceneRegistry::ActiveScene().GetRootGameObjects()) {
        for (Replay::ReplayEntity* e : root->GetComponentsInChildren<Replay::ReplayEntity>(true))
            if (e->data) bytes += e->data->Bytes(), ++n;
        for (Replay::ReplayBatch* b : root->GetComponentsInChildren<Replay::ReplayBatch>(true)) {
            bytes += b->Bytes(), n += std::size_t(b->MemberCount());
            for (int i = 0; i < b->MemberCount(); ++i) samples += std::size_t(b->StoredCount(i));
        }
        for (Replay::ReplayColorBatch* b : root->GetComponentsInChildren<Replay::ReplayColorBatch>(true)) {
            bytes += b->Bytes(), n += std::size_t(b->MemberCount());
            for (int i = 0; i < b->MemberCount(); ++i) samples += std::size_t(b->StoredCount(i));
        }
    }
    if (recorded) *recorded = n;
    if (stored) *stored = samples;
    return bytes;
}

void BM_RunFrame(benchmark::State& state) {
    Rig rig;
    if (!BuildRig(state, int(state.range(0)), false, rig)) return;
    for (auto _ : state) Engine::Frame(0.02);
    state.counters["fists"] = double(rig.swarm->_disFist.size());
    Engine::Reset();
}
BENCHMARK(BM_RunFrame)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_RunFrameRecorded(benchmark::State& state) {
    Rig rig;
    if (!BuildRig(state, int(state.range(0)), true, rig)) return;
    for (auto _ : state) Engine::Frame(0.02);
    state.counters["fists"] = double(rig.swarm->_disFist.size());
    state.counters["recording"] = rig.recorder->IsRecording() ? 1 : 0;
    Engine::Reset();
}
BENCHMARK(BM_RunFrameRecorded)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

/// The recorder's and the manager's share of a physics step, called as the frame calls them.
void RecordOneStep(Game_RunRecorder& recorder, Replay::ReplayManager& m, float now) {
    recorder.FixedUpdate();
    m.Step(now, 0.02f);
}

void RecordLevel(benchmark::State& state, bool afterALevel) {
    Replay::ReplayBatch::ReleaseSpareBlocks();
    Rig rig;
    if (afterALevel) {  // a first level recorded and left
        if (!BuildRig(state, int(state.range(0)), true, rig)) return;
        for (int i = 0; i < kLevelSteps; ++i) Engine::Frame(0.02);
        Engine::Reset();
    }
    const double kept = double(Replay::ReplayBatch::SpareBytes()) / 1e6;
    if (!BuildRig(state, int(state.range(0)), true, rig)) return;
    Replay::ReplayManager& m = Replay::ReplayManager::Ins();
    for (auto _ : state) {
        // The frame without the recording's part of its physics step, then that part, timed.
        m.isRecording = false;
        rig.recorder->SetEnabled(false);
        Engine::Frame(0.02);
        rig.recorder->SetEnabled(true);
        m.isRecording = true;
        const auto start = std::chrono::steady_clock::now();
        RecordOneStep(*rig.recorder, m, Time::time());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::size_t entities = 0, stored = 0;
    const std::size_t bytes = SampleBytes(&entities, &stored);
    const double objectSteps = double(entities) * double(state.iterations() + 60);
    state.counters["objects"] = double(entities);
    state.counters["MB_samples"] = double(bytes) / 1e6;
    state.counters["B_per_object_step"] = double(bytes) / objectSteps;
    state.counters["stored_share"] = double(stored) / objectSteps;
    state.counters["MB_kept_before"] = kept;
    Engine::Reset();
}

void BM_RecordStep(benchmark::State& state) { RecordLevel(state, false); }
BENCHMARK(BM_RecordStep)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(kLevelSteps)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_RecordStepAfterALevel(benchmark::State& state) { RecordLevel(state, true); }
BENCHMARK(BM_RecordStepAfterALevel)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(kLevelSteps)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_PlaybackStep(benchmark::State& state) {
    Rig rig;
    if (!BuildRig(state, int(state.range(0)), true, rig)) return;
    // A 30 s recording made by the frames themselves, so that its length is the game clock's.
    for (int i = 0; i < kLevelSteps; ++i) Engine::Frame(0.02);
    Replay::ReplayManager& m = Replay::ReplayManager::Ins();
    m.StopReplay();
    m.PlayReplay(nullptr);
    for (auto _ : state) {
        if (!m.isPlaying) {
            state.PauseTiming();
            m.PlayReplay(nullptr);
            state.ResumeTiming();
        }
        m.Step(0, 0.02f);
    }
    std::size_t entities = 0;
    SampleBytes(&entities);
    state.counters["objects"] = double(entities);
    Engine::Reset();
}
BENCHMARK(BM_PlaybackStep)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
