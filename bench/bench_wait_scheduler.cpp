// Wait scheduler: the per-frame pass and the per-physics-step delivery over an empty scheduler,
// with every heap allocation counted (the counter "allocs/pass" must read 0), and for comparison a
// pass over 1,000 active waits that never end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/Log.h"
#include "scene/Engine.h"
#include "timing/CoroutineTool.h"

namespace {
std::atomic<long> g_allocs{0};
}  // namespace

// Every allocation of the program passes through here while the benchmark runs.
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
// GCC pairs each inlined `new` expression with this free() and flags it; the pairing is ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
#pragma GCC diagnostic pop
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

void EmptyPass(benchmark::State& state) {
    platform::Log::SetStderr(false);
    platform::Engine::Reset();
    CoroutineTool& tool = CoroutineTool::Ins();
    platform::Engine::Frame(1.0 / 60);  // start it
    {
        const long probe = g_allocs.load();
        int* p = new int(1);
        benchmark::DoNotOptimize(p);
        delete p;
        if (g_allocs.load() == probe) state.SkipWithError("the allocation counter is not in use");
    }
    const long before = g_allocs.load();
    for (auto _ : state) {
        tool.Update();
        tool.FixedUpdate();
    }
    const long allocs = g_allocs.load() - before;
    state.counters["allocs/pass"] = double(allocs) / double(state.iterations());
    if (allocs != 0) state.SkipWithError("a pass over an empty scheduler allocated");
    platform::Engine::Reset();
}
BENCHMARK(EmptyPass);

void ThousandWaitsPass(benchmark::State& state) {
    platform::Log::SetStderr(false);
    platform::Engine::Reset();
    CoroutineTool& tool = CoroutineTool::Ins();
    for (int i = 0; i < 1000; ++i)
        tool.AddWait(
            i, nullptr, nullptr, [] { return false; }, 1e30f);
    platform::Engine::Frame(1.0 / 60);  // merged into the active map
    const long before = g_allocs.load();
    for (auto _ : state) tool.Update();
    state.counters["allocs/pass"] = double(g_allocs.load() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 1000);
    platform::Engine::Reset();
}
BENCHMARK(ThousandWaitsPass);

}  // namespace

BENCHMARK_MAIN();
