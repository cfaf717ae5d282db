// Message hub: posting 10,000 notifications under one name and delivering them to one receiver
// with the hub's frame callback, against a loop of 10,000 direct std::function calls of the same
// handler on a prebuilt notification. HubVsDirect times both side by side in each iteration and
// reports their ratio over all iterations (ratio), and the median of the iterations' own ratios
// (ratio_median), which an iteration the scheduler interrupted on a busy machine does not move.
// Each benchmark checks the handler's sum afterwards, so a hub that skipped deliveries could not
// pass for a fast one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Log.h"
#include "messaging/MPC.h"
#include "scene/Engine.h"

namespace {

constexpr int kCount = 10000;

struct Fixture {
    Fixture() {
        platform::Log::SetStderr(false);
        platform::Engine::Reset();
        handler = [this](INotification& n) { sum += *std::any_cast<int>(&n.Body()); };
        MPC::Register("BenchMessage", EventMessage::Notiification("HandleNotification", handler));
    }
    ~Fixture() { platform::Engine::Reset(); }

    // Both loops stand in functions of their own at the start of a cache line, so that where the
    // compiler happens to place them in a build does not favour either side.
    [[gnu::noinline, gnu::aligned(64)]] void Direct(Notification& n) {
        for (int i = 0; i < kCount; ++i) handler(n);
    }
    [[gnu::noinline, gnu::aligned(64)]] void Post() {
        for (int i = 0; i < kCount; ++i) MPC::NotificationMessage("BenchMessage", i, nullptr);
    }
    [[gnu::noinline, gnu::aligned(64)]] void Deliver() { MPC::Ins().Update(); }
    void Hub() {
        Post();
        Deliver();
    }

    // What the handler must have summed over `iterations` rounds of direct calls (body 1) and of
    // hub rounds (bodies 0 .. kCount-1).
    static int64_t Expected(int64_t iterations, bool direct, bool hub) {
        const int64_t perHub = int64_t(kCount) * (kCount - 1) / 2;
        return iterations * ((direct ? kCount : 0) + (hub ? perHub : 0));
    }
    void Check(benchmark::State& state, bool direct, bool hub) const {
        if (sum != Expected(static_cast<int64_t>(state.iterations()), direct, hub))
            state.SkipWithError("the handler's sum is wrong: deliveries were lost or repeated");
    }

    int64_t sum = 0;
    std::function<void(INotification&)> handler;
};

void BM_DirectCalls(benchmark::State& state) {
    Fixture f;
    Notification n("BenchMessage", 1);
    for (auto _ : state) {
        f.Direct(n);
        benchmark::DoNotOptimize(f.sum);
    }
    f.Check(state, true, false);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DirectCalls);

void BM_HubPostAndDeliver(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.Hub();
        benchmark::DoNotOptimize(f.sum);
    }
    f.Check(state, false, true);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HubPostAndDeliver);

void BM_HubVsDirect(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture f;
    Notification n("BenchMessage", 1);
    double direct = 0, post = 0, deliver = 0;
    std::vector<double> ratios;
    ratios.reserve(1 << 16);
    for (auto _ : state) {
        auto t0 = Clock::now();
        f.Direct(n);
        auto t1 = Clock::now();
        f.Post();
        auto t2 = Clock::now();
        f.Deliver();
        auto t3 = Clock::now();
        benchmark::DoNotOptimize(f.sum);
        const double d = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double p = std::chrono::duration<double, std::micro>(t2 - t1).count();
        const double v = std::chrono::duration<double, std::micro>(t3 - t2).count();
        direct += d, post += p, deliver += v;
        ratios.push_back((p + v) / d);
    }
    f.Check(state, true, true);
    const double it = static_cast<double>(state.iterations());
    state.counters["direct_us"] = direct / it;
    state.counters["hub_us"] = (post + deliver) / it;
    // Where the hub's time goes: the posts, and the pass that delivers them.
    state.counters["post_us"] = post / it;
    state.counters["deliver_us"] = deliver / it;
    state.counters["ratio"] = (post + deliver) / direct;
    if (!ratios.empty()) {
        auto mid = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
        std::nth_element(ratios.begin(), mid, ratios.end());
        state.counters["ratio_median"] = *mid;
    }
}
BENCHMARK(BM_HubVsDirect);

}  // namespace

BENCHMARK_MAIN();
