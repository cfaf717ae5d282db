// Message hub: posting 10,000 notifications under one name and delivering them to one receiver
// with the hub's frame callback, against a loop of 10,000 direct std::function calls of the same
// handler. HubVsDirect times both side by side in each iteration and reports their ratio.
#include <benchmark/benchmark.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>

#include "messaging/MPC.h"
#include "platform/Engine.h"
#include "platform/Log.h"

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

    void Direct(Notification& n) {
        for (int i = 0; i < kCount; ++i) handler(n);
    }
    void Hub() {
        for (int i = 0; i < kCount; ++i) MPC::NotificationMessage("BenchMessage", i, nullptr);
        MPC::Ins().Update();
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
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_DirectCalls);

void BM_HubPostAndDeliver(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.Hub();
        benchmark::DoNotOptimize(f.sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HubPostAndDeliver);

void BM_HubVsDirect(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture f;
    Notification n("BenchMessage", 1);
    double direct = 0, hub = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        f.Direct(n);
        auto t1 = Clock::now();
        f.Hub();
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(f.sum);
        direct += std::chrono::duration<double, std::micro>(t1 - t0).count();
        hub += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["direct_us"] = direct / it;
    state.counters["hub_us"] = hub / it;
    state.counters["ratio"] = hub / direct;
}
BENCHMARK(BM_HubVsDirect);

}  // namespace

BENCHMARK_MAIN();
