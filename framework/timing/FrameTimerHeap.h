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
// Records come from the global allocator (its per-thread caches make a short-lived timer cheap).
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "timing/TimerData.h"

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
        return AddTimer(std::make_shared<TimerData<A...>>(std::move(handler), std::move(args)...), start,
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
