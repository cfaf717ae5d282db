#pragma once
// A countdown of whole seconds on a scene object, in scaled game time, stepped once per frame.
#include <cstdint>
#include <functional>
#include <string>

#include "scene/Behaviour.h"

class TimerBehaviour : public platform::Behaviour {
public:
    /// Starts counting `leftSeconds` down: `onTimer` hears the count now and after each counted
    /// second except the last, `callback` runs when the count reaches 0. A count of 0 runs
    /// `callback` at once and never `onTimer`. Either callable may be empty.
    void StartTimer(uint32_t leftSeconds, std::function<void(uint32_t)> onTimer,
                    std::function<void()> callback);
    /// Stops the countdown without calling anything; the seconds left are kept.
    void StopTimer();
    /// Whole seconds still to count.
    uint32_t GetSeconds() const { return m_leftSeconds; }
    /// Whole seconds still to count.
    uint32_t GetCurrentTime() const { return m_leftSeconds; }
    /// The seconds left as "00.00": at least two integer digits, "." and two zeros ("05.00").
    std::string GetCurrentTimeString() const;
    /// True while counting.
    bool IsTimerRunning() const { return timerIsActive; }
    /// Milliseconds gathered towards the next second.
    float TimeActive() const { return timeActive; }

    /// Counts one second once more than 1000 ms have gathered (one second per frame at most).
    void Update() override;
    /// Disabling ends the countdown for good; enabling again does not resume it.
    void OnDisable() override;
    /// Drops both callbacks.
    void OnDestroy() override;

private:
    void StartTimer();

    uint32_t m_leftSeconds = 0;
    std::function<void(uint32_t)> m_onTimer;
    std::function<void()> m_callback;
    bool timerIsActive = false;
    float timeActive = 0;  // milliseconds
};
