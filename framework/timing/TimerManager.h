#pragma once
// The behaviour that drives the frame timer heap once per frame and takes delays in seconds.
//
// Mixed units, as callers rely on: the delay is in seconds of scaled game time, the repeat
// interval in ticks (milliseconds).
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "core/SingleMono.h"
#include "timing/FrameTimerHeap.h"
#include "timing/TimerBehaviour.h"

class TimerManager : public SingleMono<TimerManager> {
public:
    /// One-shot timer `time` seconds from now; returns its id at once.
    uint32_t AddTimer(float time, std::function<void()> handler) {
        return AddTimer(time, 0, std::move(handler));
    }
    /// Timer `time` seconds from now, repeating every `interval` milliseconds when `interval` > 0.
    uint32_t AddTimer(float time, int32_t interval, std::function<void()> handler) {
        return FrameTimerHeap::AddTimer(SecondsToTicks(time), interval, std::move(handler));
    }
    /// One-shot timer with one to three argument values stored for the call.
    template <class... A>
    requires(sizeof...(A) >= 1 && sizeof...(A) <= 3) uint32_t
        AddTimer(float time, std::type_identity_t<std::function<void(A...)>> handler, A... args) {
        return FrameTimerHeap::AddTimer<A...>(SecondsToTicks(time), 0, std::move(handler),
                                              std::move(args)...);
    }
    /// Repeating form with one to three argument values stored for the call.
    template <class... A>
    requires(sizeof...(A) >= 1 && sizeof...(A) <= 3) uint32_t
        AddTimer(float time, int32_t interval, std::type_identity_t<std::function<void(A...)>> handler,
                 A... args) {
        return FrameTimerHeap::AddTimer<A...>(SecondsToTicks(time), interval, std::move(handler),
                                              std::move(args)...);
    }

    /// Removes a pending timer; other ids are ignored.
    static void DelTimer(uint32_t timerId) { FrameTimerHeap::DelTimer(timerId); }
    /// The target's stopwatch, added to it first when it has none.
    static TimerBehaviour* GetTimer(platform::SceneObject& target);

    /// Seconds to whole ticks: × 1000 truncated; a negative or NaN delay counts as 0 and a delay
    /// beyond the 32-bit range as the largest one.
    static uint32_t SecondsToTicks(float time) { return FrameTimerHeap::FrameTicks(time); }

    void Update() override;
    void OnApplicationQuit() override;
};
