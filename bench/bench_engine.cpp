// Engine core: the per-frame callback loop, handle test and dereference, resuming routines at the
// end of the frame, and cloning a template. The counters give the cost of one unit of work (one
// callback, one handle, one resume, one clone); the "empty frame" figure is the fixed cost of a
// frame with nothing in it, which the frame-based figures include.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/Template.h"
#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/Routine.h"
#include "scene/Time.h"

using namespace platform;

namespace {

constexpr double kDt = 1.0 / 60.0;

/// Seconds of CPU time per unit of work (printed with an SI prefix: "6.1n" is 6.1 ns).
benchmark::Counter Per(double unitsPerIteration, benchmark::State& state) {
    return benchmark::Counter(unitsPerIteration * static_cast<double>(state.iterations()),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct EmptyUpdate : Behaviour {
    void Update() override {}
};

void BM_EmptyFrame(benchmark::State& state) {
    Engine::Reset();
    for (auto _ : state) Engine::Frame(kDt);
    Engine::Reset();
}
BENCHMARK(BM_EmptyFrame);

// (a) 10,000 behaviours whose Update is overridden and empty, on 10,000 objects.
void BM_FrameUpdateCallbacks(benchmark::State& state) {
    Engine::Reset();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) SceneObject::Create("o")->AddComponent<EmptyUpdate>();
    Engine::Frame(kDt);  // Start, and the lists merged
    for (auto _ : state) Engine::Frame(kDt);
    state.counters["per_callback"] = Per(n, state);
    Engine::Reset();
}
BENCHMARK(BM_FrameUpdateCallbacks)->Arg(10000);

// (b) Test and dereference of handles to live objects, in a shuffled order so the slot table is
// not read in a straight line.
struct Payload : Object {
    int value = 1;
};

void BM_RefTestAndDeref(benchmark::State& state) {
    Engine::Reset();
    constexpr std::size_t kCount = 4096;
    std::vector<std::unique_ptr<Payload>> objects;
    for (std::size_t i = 0; i < kCount; ++i) {
        objects.push_back(std::make_unique<Payload>());
        objects.back()->value = static_cast<int>(i & 7);
    }
    std::vector<Ref<Payload>> refs;
    for (auto& o : objects) refs.emplace_back(o.get());
    // Every eighth handle names a destroyed object, so the test is not always true.
    for (std::size_t i = 0; i < kCount; i += 8) objects[i].reset();
    std::shuffle(refs.begin(), refs.end(), std::mt19937(7));
    for (auto _ : state) {
        int sum = 0;
        for (const Ref<Payload>& r : refs) {
            benchmark::DoNotOptimize(r);
            if (r) sum += r->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_handle"] = Per(kCount, state);
    Engine::Reset();
}
BENCHMARK(BM_RefTestAndDeref);

// (c) Routines that wait for the end of the frame forever.
struct RoutineHost : Behaviour {
    Routine Loop() {
        for (;;) co_await WaitForEndOfFrame{};
    }
};

void BM_RoutineResumeInFrame(benchmark::State& state) {
    Engine::Reset();
    const int n = static_cast<int>(state.range(0));
    auto* host = SceneObject::Create("host")->AddComponent<RoutineHost>();
    for (int i = 0; i < n; ++i) host->StartRoutine(host->Loop());
    Engine::Frame(kDt);
    for (auto _ : state) Engine::Frame(kDt);
    state.counters["per_resume"] = Per(n, state);  // includes one empty frame per iteration
    Engine::Reset();
}
BENCHMARK(BM_RoutineResumeInFrame)->Arg(1000);

void BM_RoutineResumeStageOnly(benchmark::State& state) {
    Engine::Reset();
    const int n = static_cast<int>(state.range(0));
    auto* host = SceneObject::Create("host")->AddComponent<RoutineHost>();
    for (int i = 0; i < n; ++i) host->StartRoutine(host->Loop());
    for (auto _ : state) RoutineScheduler::RunEndOfFrameStage();
    state.counters["per_resume"] = Per(n, state);
    Engine::Reset();
}
BENCHMARK(BM_RoutineResumeStageOnly)->Arg(1000);

// (d) A template of 20 objects with 40 components (a behaviour and a data component on each),
// a few fields each, references inside the hierarchy and a list of them.
struct Marker : Component {
    int id = 0;
    std::string label = "marker";
    Vector3 offset{1, 2, 3};
    void Fields(FieldVisitor& v) override {
        v("id", id);
        v("label", label);
        v("offset", offset);
    }
};

struct Mover : Behaviour {
    float speed = 1.5f;
    int lane = 0;
    bool active = true;
    Ref<Marker> marker;
    Ref<Mover> next;
    std::vector<Ref<Marker>> path;
    void Fields(FieldVisitor& v) override {
        v("speed", speed);
        v("lane", lane);
        v("active", active);
        v("marker", marker);
        v("next", next);
        v("path", path);
    }
    void Update() override {}
};

SceneObject* MakeTemplate() {
    std::vector<SceneObject*> objs;
    SceneObject* root = SceneObject::Create("Track");
    objs.push_back(root);
    for (int i = 1; i < 20; ++i) {
        SceneObject* o = SceneObject::Create("Part" + std::to_string(i));
        o->transform().SetParent(&objs[static_cast<std::size_t>((i - 1) / 3)]->transform(), false);
        o->transform().SetLocalPosition({float(i), 0, 0});
        objs.push_back(o);
    }
    std::vector<Mover*> movers;
    std::vector<Marker*> markers;
    for (SceneObject* o : objs) {
        markers.push_back(o->AddComponent<Marker>());
        movers.push_back(o->AddComponent<Mover>());
    }
    for (std::size_t i = 0; i < movers.size(); ++i) {
        movers[i]->marker = platform::Ref(markers[i]);
        movers[i]->next = platform::Ref(movers[(i + 1) % movers.size()]);
        if (i % 5 == 0) movers[i]->path = {markers[i], markers[(i + 7) % markers.size()]};
    }
    SceneObject* tmpl = Template::CloneTree(*root);
    DestroyImmediate(root);
    Engine::Frame(kDt);  // frees the live original
    return tmpl;
}

template <bool Live>
void CloneBenchmark(benchmark::State& state) {
    Engine::Reset();
    SceneObject* tmpl = MakeTemplate();
    constexpr int kBatch = 256;
    std::vector<SceneObject*> clones;
    clones.reserve(kBatch);
    for (auto _ : state) {
        SceneObject* c = Live ? Instantiate(*tmpl) : Template::CloneTree(*tmpl);
        benchmark::DoNotOptimize(c);
        clones.push_back(c);
        if (clones.size() == kBatch) {
            state.PauseTiming();
            for (SceneObject* o : clones) DestroyImmediate(o);
            clones.clear();
            Engine::Frame(kDt);  // frees the destroyed clones and drops them from the lists
            state.ResumeTiming();
        }
    }
    for (SceneObject* o : clones) DestroyImmediate(o);
    state.counters["per_clone"] = Per(1, state);
    DestroyImmediate(tmpl);
    Engine::Reset();
}

/// Instantiate: clone, then bring to life (Awake, OnEnable, registration for Update).
void BM_InstantiateTemplate20x40(benchmark::State& state) { CloneBenchmark<true>(state); }
BENCHMARK(BM_InstantiateTemplate20x40);

/// The copy alone, in template mode.
void BM_CloneTreeTemplate20x40(benchmark::State& state) { CloneBenchmark<false>(state); }
BENCHMARK(BM_CloneTreeTemplate20x40);

}  // namespace

int main(int argc, char** argv) {
    Log::SetStderr(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
