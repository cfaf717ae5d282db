#include "timing/FrameTimerHeap.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/StaticReset.h"
#include "scene/Time.h"
#include "timing/KeyedPriorityQueue.h"

namespace {

struct HeapState {
    uint32_t m_nNextTimerId = 0;  // guarded by m_queueLock, so concurrent adds never share an id
    // Ticks since the last reset; the 32-bit clock is its low half. Atomic because timers may be
    // added from another thread while the main thread ticks.
    std::atomic<uint64_t> m_ulElapsed{0};
    KeyedPriorityQueue<uint32_t, std::shared_ptr<AbsTimerData>, uint64_t> m_queue;
    std::recursive_mutex m_queueLock;
};

HeapState& S() {
    // Never destroyed: a component torn down during static destruction may still delete a timer.
    static HeapState* s = [] {
        auto* st = new HeapState;
        platform::StaticReset::Register([] { FrameTimerHeap::Reset(); });
        return st;
    }();
    return *s;
}

}  // namespace

uint32_t FrameTimerHeap::AddTimer(uint32_t start, int32_t interval, std::function<void()> handler) {
    return AddTimer(std::make_shared<TimerData<>>(std::move(handler)), start, interval);
}

void FrameTimerHeap::GetTimerData(AbsTimerData& p, uint32_t start, int32_t interval) {
    HeapState& s = S();
    p.SetNInterval(interval);
    p.SetNTimerId(++s.m_nNextTimerId);
    p.SetUnNextTick(s.m_ulElapsed.load(std::memory_order_relaxed) + start + 1);
}

uint32_t FrameTimerHeap::AddTimer(std::shared_ptr<AbsTimerData> p, uint32_t start, int32_t interval) {
    HeapState& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.m_queueLock);
    GetTimerData(*p, start, interval);
    const uint32_t id = p->NTimerId();
    const uint64_t due = p->UnNextTick();
    s.m_queue.Enqueue(id, std::move(p), due);
    return id;
}

void FrameTimerHeap::DelTimer(uint32_t timerId) {
    HeapState& s = S();
    std::shared_ptr<AbsTimerData> gone;  // released after the lock, in case its callback's captures re-enter
    std::lock_guard<std::recursive_mutex> lock(s.m_queueLock);
    gone = s.m_queue.Remove(timerId);
}

uint32_t FrameTimerHeap::FrameTicks(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!(ms > 0.0f)) return 0;
    if (ms >= 4294967296.0f) return UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

void FrameTimerHeap::Tick() { Tick(FrameTicks(platform::Time::deltaTime())); }

void FrameTimerHeap::Tick(uint32_t ticks) {
    HeapState& s = S();
    s.m_ulElapsed.fetch_add(ticks, std::memory_order_relaxed);
    for (;;) {
        std::shared_ptr<AbsTimerData> due;
        {
            std::lock_guard<std::recursive_mutex> lock(s.m_queueLock);
            if (s.m_queue.Count() == 0) return;
            // The clock is read afresh each pass: a callback may have reset it or ticked again.
            if (s.m_ulElapsed.load(std::memory_order_relaxed) < s.m_queue.PeekPriority()) return;
            due = s.m_queue.Dequeue();
            if (due->NInterval() > 0) {
                // Re-queued before the call, so a callback that deletes its own id ends the repeats.
                due->SetUnNextTick(due->UnNextTick() + static_cast<uint64_t>(due->NInterval()));
                s.m_queue.Enqueue(due->NTimerId(), due, due->UnNextTick());
            }
            // Records live apart from the heap; fetch the next one while this callback runs.
            if (const auto& next = s.m_queue.PeekRef()) __builtin_prefetch(next.get());
        }
        // The local reference keeps the record alive even if the callback deletes its own timer.
        due->DoAction();
    }
}

void FrameTimerHeap::Reset() {
    HeapState& s = S();
    std::vector<std::shared_ptr<AbsTimerData>> dropped;
    {
        std::lock_guard<std::recursive_mutex> lock(s.m_queueLock);
        s.m_ulElapsed.store(0, std::memory_order_relaxed);
        s.m_nNextTimerId = 0;
        dropped = s.m_queue.Values();
        s.m_queue.Clear();
    }
    // `dropped` goes here, outside the lock: destroying a callback may run code that adds timers.
}

void FrameTimerHeap::ReleaseVal() { Reset(); }

uint32_t FrameTimerHeap::UnTick() {
    return static_cast<uint32_t>(S().m_ulElapsed.load(std::memory_order_relaxed));
}

int FrameTimerHeap::Count() {
    HeapState& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.m_queueLock);
    return s.m_queue.Count();
}
