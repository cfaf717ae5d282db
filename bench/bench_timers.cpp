// Frame timer heap: adding 100,000 one-shot timers with spread delays and firing them all with
// frame-sized ticks, against the same work on std::priority_queue (a due tick, an id and a
// std::function per entry). TimersVsPriorityQueue times both side by side and reports the ratio
// ("same_work" 1: both sides fired all the timers).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "base/Log.h"
#include "scene/Engine.h"
#include "timing/FrameTimerHeap.h"

namespace {

constexpr int kTimers = 100000;
constexpr uint32_t kFrameTicks = 16;

// The seed must not be zero, because xorshift maps zero to zero and every delay would then be the
// same. Delays lie in 0 to 99,999 ticks, so at 16 ticks a frame the run takes about 6,250 frames.
std::vector<uint32_t> Delays() {
    std::vector<uint32_t> d(kTimers);
    uint32_t x = 2463534242u;  // xorshift32: the same spread every run
    for (auto& v : d) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v = x % 100000u;
    }
    return d;
}

// The callbacks hold a reference to the local counter, so all of them have to run before this
// returns. The loop has no other end than the full count.
int64_t RunHeap(const std::vector<uint32_t>& delays) {
    int64_t fired = 0;
    for (uint32_t d : delays) FrameTimerHeap::AddTimer(d, 0, [&fired] { ++fired; });
    while (fired < kTimers) FrameTimerHeap::Tick(kFrameTicks);
    FrameTimerHeap::Reset();
    return fired;
}

struct Entry {
    uint64_t due;
    uint32_t id;
    std::function<void()> fn;
};
// std::priority_queue keeps the greatest element on top, so comparing with > brings the earliest
// due entry there. Entries due at the same tick come out in no fixed order, as id is not compared.
struct Later {
    bool operator()(const Entry& a, const Entry& b) const { return a.due > b.due; }
};

int64_t RunPriorityQueue(const std::vector<uint32_t>& delays) {
    int64_t fired = 0;
    uint64_t clock = 0;
    uint32_t nextId = 0;
    std::priority_queue<Entry, std::vector<Entry>, Later> q;
    // The extra tick means a delay of 15 is due at 16 and fires in the first frame, while a delay
    // of 16 is due at 17 and waits for the second, at 32.
    for (uint32_t d : delays) q.push(Entry{clock + d + 1, ++nextId, [&fired] { ++fired; }});
    while (fired < kTimers) {
        clock += kFrameTicks;
        while (!q.empty() && q.top().due <= clock) {
            // top() gives only const access, so the cast allows the function to be moved out and
            // not copied. The order depends on due alone, so the emptied function does not disturb
            // pop().
            std::function<void()> fn = std::move(const_cast<Entry&>(q.top()).fn);
            q.pop();
            fn();
        }
    }
    return fired;
}

void BM_FrameTimerHeap(benchmark::State& state) {
    platform::Log::SetStderr(false);
    FrameTimerHeap::Reset();
    const auto delays = Delays();
    for (auto _ : state) benchmark::DoNotOptimize(RunHeap(delays));
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_FrameTimerHeap)->Unit(benchmark::kMillisecond);

void BM_StdPriorityQueue(benchmark::State& state) {
    const auto delays = Delays();
    for (auto _ : state) benchmark::DoNotOptimize(RunPriorityQueue(delays));
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_StdPriorityQueue)->Unit(benchmark::kMillisecond);

void BM_TimersVsPriorityQueue(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    FrameTimerHeap::Reset();
    const auto delays = Delays();
    double heap = 0, pq = 0;
    bool same = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const int64_t pqFired = RunPriorityQueue(delays);
        auto t1 = Clock::now();
        const int64_t heapFired = RunHeap(delays);
        auto t2 = Clock::now();
        same = same && pqFired == kTimers && heapFired == kTimers;
        pq += std::chrono::duration<double, std::milli>(t1 - t0).count();
        heap += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["pq_ms"] = pq / it;
    state.counters["heap_ms"] = heap / it;
    // Below 1 the heap was faster: 2 ms against 4 ms gives 0.5.
    state.counters["ratio"] = heap / pq;
    state.counters["same_work"] = same ? 1 : 0;  // both fired every timer
}
BENCHMARK(BM_TimersVsPriorityQueue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
