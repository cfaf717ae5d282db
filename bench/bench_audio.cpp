// AudioMa.PlayAudio of a cached clip, on the headless output.
#include <benchmark/benchmark.h>

#include "audio/AudioMa.h"
#include "base/Log.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"

namespace {

void BM_PlayAudioCached(benchmark::State& state) {
    platform::Log::SetStderr(false);
    platform::Engine::Reset();
    platform::Prefs::OpenInMemory();
    std::vector<std::string> clips{"Audio/按钮", "Audio/通关"};
    AudioMa::Init(&clips);
    int n = 0;
    for (auto _ : state) {
        AudioMa::PlayAudio("按钮", false, 0);
        // Keep the pool at its 15 sources: every 15 plays, free them all (amortised into the figure).
        if (++n == 15) {
            AudioMa::StopAudio();
            n = 0;
        }
    }
    state.counters["pool"] = static_cast<double>(AudioMa::Pool().size());
    platform::Engine::Reset();
}
BENCHMARK(BM_PlayAudioCached);

}  // namespace

BENCHMARK_MAIN();
