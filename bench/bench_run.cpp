// The run, headless, as the player meets it: start-up scene, the services' start-up waits, the
// menu tap, a track played to its end screen by the built-in player.
//
//   BM_RunFrame/N   median frame (all gameplay, physics and UI) over one level with a swarm of N
//                   fists (the extra fists are added by gates of +10 right after the play tap)
//   BM_Level        wall time of whole levels, scaled to 30 game seconds
//   BM_Startup      CPU time of the fistwave process from its start to the first frame of "Game"
//                   (budget 15 ms), beside the bare process start of the same binary (--help: the
//                   loader, static set-up and exit, no game) and, when FISTWAVE_STARTUP_VS names
//                   another fistwave binary (an earlier build), that binary's start-up, run in turn
//   BM_PeakMemory   peak resident memory of a fistwave process playing the five tracks, one level each
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Autoplayer.h"
#include "base/Log.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/LevelManager.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/Screen.h"
#include "scene/Time.h"

namespace {

using Clock = std::chrono::steady_clock;

void FreshGame(int level) {
    using namespace platform;
    Log::SetStderr(false);
    Engine::Reset();
    Prefs::OpenInMemory();
    Random::InitState(1);
    Screen::SetSize(1080, 1920);
    fistwave::RegisterGame();
    if (level > 0) LevelManager::Ins().SwitchLevel(level);
    SceneRegistry::LoadSceneNow("Startup");
}

/// CPU time of the calling thread, milliseconds.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct LevelResult {
    std::vector<double> frameMs;  // frames of the run: from the play tap to the end screen
    std::vector<double> cpuFrameMs;
    double wallMs = 0;  // the same frames, wall time
    double cpuMs = 0;   // the same frames, this thread's CPU time (steadier on a loaded machine)
    double gameSeconds = 0;
    bool finished = false;
};

/// Plays the current level to its end screen; with `extraFists`, gates of +10 are added to the
/// swarm right after the play tap until it holds that many more fists.
LevelResult PlayLevel(int extraFists) {
    using namespace platform;
    LevelResult r;
    fistwave::Autoplayer player;
    long frame = 0;
    // Start-up and menu, not measured.
    for (; frame < 20000 && !GameControll::GameRun(); ++frame) {
        player.BeforeFrame(frame);
        Engine::Frame(1.0 / 60);
    }
    if (!GameControll::GameRun()) return r;
    int added = 0;
    const double start = Time::time();
    const std::size_t runsBefore = player.Runs().size();
    for (; frame < 40000 && player.Runs().size() == runsBefore; ++frame) {
        if (added < extraFists && GameControll::Game_FistCreate) {
            int n = std::min(10, extraFists - added);
            // Many short spawn routines side by side, as several gates at once.
            for (int k = 0; k < 30 && added < extraFists; ++k, added += n)
                GameControll::Game_FistCreate->Create(n);
        }
        player.BeforeFrame(frame);
        const double c0 = ThreadCpuMs();
        auto t0 = Clock::now();
        Engine::Frame(1.0 / 60);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        r.cpuFrameMs.push_back(ThreadCpuMs() - c0);
        r.cpuMs += r.cpuFrameMs.back();
        r.frameMs.push_back(ms);
        r.wallMs += ms;
    }
    r.gameSeconds = Time::time() - start;
    r.finished = player.Runs().size() > runsBefore;
    return r;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_RunFrame(benchmark::State& state) {
    const int fists = static_cast<int>(state.range(0));
    std::vector<double> medians, cpuMedians;
    for (auto _ : state) {
        state.PauseTiming();
        FreshGame(0);
        state.ResumeTiming();
        LevelResult r = PlayLevel(std::max(0, fists - 20));
        if (!r.finished) state.SkipWithError("the level did not end");
        medians.push_back(Median(r.frameMs));
        cpuMedians.push_back(Median(r.cpuFrameMs));
        state.SetIterationTime(medians.back() / 1000.0);
    }
    state.counters["median_ms"] = Median(medians);
    state.counters["cpu_median_ms"] = Median(cpuMedians);
    platform::Engine::Reset();
}
// 10,000 fists: see bench_swarm's BM_SwarmFrame/10000 (a whole level of them here ran for minutes
// and grew past 6 GB).
BENCHMARK(BM_RunFrame)->Arg(200)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Level(benchmark::State& state) {
    double wall = 0, cpu = 0, game = 0;
    for (auto _ : state) {
        for (int level = 0; level < 5; ++level) {
            state.PauseTiming();
            FreshGame(level);
            state.ResumeTiming();
            LevelResult r = PlayLevel(0);
            if (!r.finished) state.SkipWithError("a level did not end");
            wall += r.wallMs;
            cpu += r.cpuMs;
            game += r.gameSeconds;
        }
    }
    state.counters["ms_per_30s"] = game > 0 ? wall / game * 30.0 : 0;
    state.counters["cpu_ms_per_30s"] = game > 0 ? cpu / game * 30.0 : 0;
    state.counters["game_s_per_level"] = game / 5.0 / static_cast<double>(state.iterations());
    platform::Engine::Reset();
}
BENCHMARK(BM_Level)->Iterations(2)->Unit(benchmark::kMillisecond);

/// Runs the fistwave binary (or `binary`) with `args`; returns its resource usage.
bool RunBinary(const std::vector<std::string>& args, rusage& usage,
               const std::string& binary = FISTWAVE_BINARY) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::vector<char*> argv;
        std::string bin = binary;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string TempPrefs() { return "/tmp/fistwave-bench-" + std::to_string(getpid()) + ".db"; }

double CpuMs(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

void BM_Startup(benchmark::State& state) {
    // The first frame of "Game": one frame, two one-second waits at 60 frames a second, the load.
    const std::string frames = std::to_string(static_cast<int>(state.range(0)));
    const char* vs = std::getenv("FISTWAVE_STARTUP_VS");
    const std::string other = vs && *vs ? vs : "";
    std::vector<double> cpu, bare, otherCpu, ratio;
    // One start-up of `binary` from a fresh preferences file; its CPU milliseconds, or -1.
    auto startUp = [&](const std::string& binary) {
        const std::string prefs = TempPrefs();
        ::unlink(prefs.c_str());
        rusage u{};
        const bool ok = RunBinary({"--headless", "--frames", frames, "--prefs", prefs}, u, binary);
        ::unlink(prefs.c_str());
        return ok ? CpuMs(u) : -1.0;
    };
    for (auto _ : state) {
        // The runs take turns, so a change in the machine's load reaches each alike.
        const double ms = startUp(FISTWAVE_BINARY);
        rusage u{};
        if (ms < 0 || !RunBinary({"--help"}, u)) {
            state.SkipWithError("run failed");
            break;
        }
        cpu.push_back(ms);
        bare.push_back(CpuMs(u));
        if (!other.empty()) {
            const double o = startUp(other);
            if (o <= 0) {
                state.SkipWithError("the FISTWAVE_STARTUP_VS binary failed");
                break;
            }
            otherCpu.push_back(o);
            ratio.push_back(ms / o);
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["cpu_ms_min"] = Min(cpu);
    state.counters["cpu_ms_median"] = Median(cpu);
    state.counters["bare_start_cpu_ms_median"] = Median(bare);
    if (!otherCpu.empty()) {
        state.counters["vs_cpu_ms_min"] = Min(otherCpu);
        state.counters["vs_cpu_ms_median"] = Median(otherCpu);
        state.counters["ratio_median"] = Median(ratio);
    }
}
BENCHMARK(BM_Startup)->Arg(122)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeakMemory(benchmark::State& state) {
    double mb = 0;
    for (auto _ : state) {
        std::string prefs = TempPrefs();
        ::unlink(prefs.c_str());
        rusage u{};
        if (!RunBinary({"--headless", "--autoplay", "--levels", "5", "--prefs", prefs}, u))
            state.SkipWithError("run failed");
        ::unlink(prefs.c_str());
        mb = static_cast<double>(u.ru_maxrss) / 1024.0;
    }
    state.counters["peak_MB"] = mb;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
