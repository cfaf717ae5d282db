#pragma once
// The replay recorder's clock and mode. While recording it raises OnRecordingEvent once per
// physics step with the sample time; while playing it advances the play time by one physics step
// per step and raises OnReplayTimeChange with it. The entities (ReplayEntity.h) subscribe to its
// three lists when they start.
//
// Modes: idle -> recording (StartReplay) -> idle (StopReplay) -> playing (PlayReplay, also straight
// from recording) -> idle (the end is reached). PlayReplay while playing starts again from 0;
// StartReplay while playing switches to recording without calling the finish callback.
//
// Two points the Part leaves open, decided here:
//   - A recording of zero length (or a play time already at the end, after SetPlayTime) ends
//     playback at the next step: the finish callback comes, then the pose at the end. Without
//     this a zero-length recording would play forever and its finish callback never come.
//   - An entity whose object is destroyed leaves the three lists (ReplayEntity::OnDestroy), and
//     each list entry holds a handle to its entity that is tested before every call, so nothing
//     is ever called through a destroyed entity.
//
// Main thread only. Samples stay in the entities; a new recording adds to them (keys at times
// already present are dropped).
#include <functional>

#include "base/Event.h"
#include "core/SingleMono.h"

namespace Replay {

class ReplayManager : public SingleMono<ReplayManager> {
public:
    /// After the other fixed-step callbacks: samples are taken once they have moved their
    /// objects, and during playback the recorded poses win over what they set.
    static constexpr int kExecutionOrder = 100000;

    /// Recording is on.
    bool isRecording = false;
    /// Playback is on. Our addition: a caller may clear it to pause playback (no finish
    /// callback) and set it again to go on.
    bool isPlaying = false;
    /// Raised once when playback starts, before any pose is shown.
    platform::Event<> OnReplayStart;
    /// Raised once per physics step while recording, with the sample time (seconds since the
    /// start of the recording).
    platform::Event<float> OnRecordingEvent;
    /// Raised with the time to show (seconds since the start of the recording), during playback
    /// and by SetCursor.
    platform::Event<float> OnReplayTimeChange;
    /// Time of the latest sample, seconds since the start of the recording.
    float currentTime = 0;

    /// Starts recording at the game clock's time now; samples the entities already hold stay.
    void StartReplay();
    /// Stops recording at the game clock's time now.
    void StopReplay();
    /// Stops recording first when it is on; raises OnReplayStart, keeps `playFinshe` (may be
    /// empty) for the end, and plays from 0. No pose is shown in this call.
    void PlayReplay(std::function<void()> playFinshe);
    /// Raises OnReplayTimeChange with `value` (seconds since the start of the recording) at once,
    /// in any mode. The play time is not changed.
    void SetCursor(float value);
    /// currentTime.
    float GetCurrentTime() const { return currentTime; }

    /// Our additions for a game's replay controls: the recording's length (stop time minus start
    /// time, seconds), the play time, and moving the play time (clamped to 0 .. the length)
    /// without showing a pose, so that playback goes on from there.
    float Length() const { return _endTime - _startTime; }
    float PlayTime() const { return _playTime; }
    void SetPlayTime(float seconds);

    /// One physics step: the Part's algorithm, with the game clock at `now` and a step of
    /// `stepSeconds` (FixedUpdate passes the engine's; tests and benchmarks may pass their own).
    void Step(float now, float stepSeconds);
    /// Step(game clock, fixed step).
    void FixedUpdate() override;

private:
    /// Game-clock time at which recording started and stopped, seconds.
    float _startTime = 0;
    float _endTime = 0;
    /// Playback position, seconds since the start of the recording.
    float _playTime = 0;
    /// Called when playback reaches the end.
    std::function<void()> _playFinshe;
};

}  // namespace Replay
