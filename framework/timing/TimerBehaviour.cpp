/*
 * Counts whole seconds down by gathering scaled frame time in milliseconds. The public StartTimer
 * stores both callables and passes a non-zero count to the private overload, which arms the
 * countdown and reports the starting value. Update then takes off one second at a time until the
 * count reaches 0.
 */
#include "timing/TimerBehaviour.h"

#include <cstdio>

#include "scene/Time.h"

// Callbacks are called through a copy: one may restart the countdown, which replaces the stored
// callable while it is still running.

void TimerBehaviour::StartTimer(uint32_t leftSeconds, std::function<void(uint32_t)> onTimer,
                                std::function<void()> callback) {
    m_leftSeconds = leftSeconds;
    m_onTimer = std::move(onTimer);
    m_callback = std::move(callback);
    if (leftSeconds != 0) {
        StartTimer();
        return;
    }
    timerIsActive = false;
    timeActive = 0;
    if (m_callback) {
        auto cb = m_callback;
        cb();
    }
}

void TimerBehaviour::StartTimer() {
    timerIsActive = true;
    timeActive = 0;
    if (m_onTimer) {
        auto tick = m_onTimer;
        tick(m_leftSeconds);
    }
}

void TimerBehaviour::StopTimer() {
    timerIsActive = false;
    timeActive = 0;
}

std::string TimerBehaviour::GetCurrentTimeString() const {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02u.00", static_cast<unsigned>(m_leftSeconds));
    return buf;
}

void TimerBehaviour::Update() {
    if (!timerIsActive) return;
    timeActive += platform::Time::deltaTime() * 1000.0f;
    if (!(timeActive > 1000.0f)) return;
    // Carries the surplus into the next second: 990 ms plus a 16 ms frame gives 1006, which counts
    // one second and leaves 6.
    timeActive -= 1000.0f;
    --m_leftSeconds;
    if (m_leftSeconds == 0) {
        // Cleared before the callback runs, so a countdown started inside it stays active.
        timerIsActive = false;
        timeActive = 0;
        if (m_callback) {
            auto cb = m_callback;
            cb();
        }
    } else if (m_onTimer) {
        auto tick = m_onTimer;
        tick(m_leftSeconds);
    }
}

void TimerBehaviour::OnDisable() { StopTimer(); }

void TimerBehaviour::OnDestroy() {
    m_onTimer = nullptr;
    m_callback = nullptr;
}
