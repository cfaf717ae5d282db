#include "replay/ReplayManager.h"

#include <algorithm>

#include "scene/Time.h"

namespace Replay {

void ReplayManager::StartReplay() {
    _startTime = _endTime = platform::Time::time();
    isRecording = true;
    isPlaying = false;
}

void ReplayManager::StopReplay() {
    _endTime = platform::Time::time();
    isRecording = false;
}

void ReplayManager::PlayReplay(std::function<void()> playFinshe) {
    if (isRecording) StopReplay();
    OnReplayStart.Invoke();
    _playFinshe = std::move(playFinshe);
    isPlaying = true;
    _playTime = 0;
}

void ReplayManager::SetCursor(float value) { OnReplayTimeChange.Invoke(value); }

void ReplayManager::SetPlayTime(float seconds) {
    _playTime = std::clamp(seconds, 0.0f, std::max(Length(), 0.0f));
}

void ReplayManager::FixedUpdate() { Step(platform::Time::time(), platform::Time::fixedDeltaTime()); }

void ReplayManager::Step(float now, float stepSeconds) {
    if (isRecording) {
        currentTime = now - _startTime;
        OnRecordingEvent.Invoke(currentTime);
        return;
    }
    if (!isPlaying) return;
    const float length = Length();
    // The Part adds a step only while the play time lies below the length; a play time already
    // at (or past) it ends playback now, instead of never (see the header).
    if (_playTime < length) _playTime += stepSeconds;
    if (_playTime >= length) {
        _playTime = std::max(length, 0.0f);
        isPlaying = false;
        // A copy: the callback may start another playback and hand over a new one.
        if (std::function<void()> finish = _playFinshe) finish();
    }
    OnReplayTimeChange.Invoke(_playTime);
}

}  // namespace Replay
