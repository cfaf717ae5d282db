#pragma once
// One-shot and repeating timers on a millisecond clock that the frame loop advances.
//
// The clock counts whole milliseconds of scaled game time; each frame adds its scaled delta × 1000,
// truncated. The 32-bit clock `UnTick` wraps at 2^32 (about 49.7 days), but due ticks are kept on
// the unwrapped 64-bit count of ticks since the last Reset, so a timer that spans the wrap fires
// after its delay like any other, never early and never late.
//
// The queue is guarded by one re-entrant lock, so timers may be added or deleted from any thread;
// callbacks run on the thread that calls Tick, outside the lock, and may add and delete timers.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "timing/TimerData.h"

namespace frametimer_detail {
/// Storage for timer records: size-classed free lists, so that adding a timer reuses a block
/// without chasing pointers through freed memory. Thread-safe. Bytes beyond the largest class,
/// or alignments above 16, go to the global allocator.
void* Allocate(std::size_t bytes, std::size_t align);
void Deallocate(void* p, std::size_t bytes, std::size_t align) noexcept;

template <class T>
struct RecordAllocator {
    using value_type = T;
    RecordAllocator() = default;
    template <class U>
    RecordAllocator(const RecordAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { Deallocate(p, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const RecordAllocator<U>&) const noexcept {
        return true;
    }
};

template <class R, class... Args>
std::shared_ptr<R> MakeRecord(Args&&... args) {
    return std::allocate_shared<R>(RecordAllocator<R>(), std::forward<Args>(args)...);
}
}  // namespace frametimer_detail

class FrameTimerHeap {
public:
    FrameTimerHeap() = delete;

    /// Schedules `handler` `start` ticks from now (it fires in the first Tick after which the clock
    /// exceeds its value now by more than `start`), repeating every `interval` ticks when
    /// `interval` > 0. Returns the new timer's id (1, 2, ... since the last Reset).
    static uint32_t AddTimer(uint32_t start, int32_t interval, std::function<void()> handler);

    /// The same with one to three argument values stored for the call.
    template <class... A>
    requires(sizeof...(A) >= 1 && sizeof...(A) <= 3) static uint32_t
        AddTimer(uint32_t start, int32_t interval, std::type_identity_t<std::function<void(A...)>> handler,
                 A... args) {
        return AddTimer(
            frametimer_detail::MakeRecord<TimerData<A...>>(std::move(handler), std::move(args)...), start,
            interval);
    }

    /// Removes the timer; an id that is not pending is ignored.
    static void DelTimer(uint32_t timerId);

    /// Advances the clock by this frame's scaled time and fires what is due.
    static void Tick();
    /// Advances the clock by `ticks` milliseconds and fires every timer then due, in due order
    /// (equal due ticks by the queue's tie rules: of two alone in the queue, the later-added
    /// first); a repeating timer that fell behind fires once per elapsed interval.
    static void Tick(uint32_t ticks);

    /// Clock and id counter back to 0; every pending timer is dropped without firing.
    static void Reset();
    /// The same as Reset (called when the application quits).
    static void ReleaseVal();

    /// The 32-bit millisecond clock (wraps at 2^32).
    static uint32_t UnTick();
    /// Number of pending timers.
    static int Count();
    /// Whole ticks in a frame of `seconds` (scaled): × 1000 truncated, 0 for negative or NaN,
    /// saturating at the largest 32-bit value.
    static uint32_t FrameTicks(float seconds);

private:
    /// Under the lock: fills in `p` and enqueues it; returns its id.
    static uint32_t AddTimer(std::shared_ptr<AbsTimerData> p, uint32_t start, int32_t interval);
    /// Gives `p` its interval, a new id and its due tick (the caller holds the lock).
    static void GetTimerData(AbsTimerData& p, uint32_t start, int32_t interval);
};
