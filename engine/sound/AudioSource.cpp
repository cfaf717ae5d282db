/*
 * Forwards each source's playback to one current output, either an installed one or the built-in
 * headless one, which only keeps start times and lengths. Sources hold no playing flag:
 * isPlaying() asks the output, and setters notify it only while it says yes. Both sides measure in
 * game time.
 */
#include "sound/AudioSource.h"

#include <cmath>
#include <unordered_map>

#include "base/StaticReset.h"
#include "scene/Time.h"
#include "sound/AudioClip.h"

namespace platform {
namespace {

/// Plays each source for its clip's length in game time; nothing is heard.
class HeadlessOutput final : public AudioOutput {
public:
    void Play(AudioSource& s) override {
        AudioClip* c = s.clip().TryGet();
        // The length is captured here, so changing the clip later does not affect this run.
        _playing[s.SlotIndex()] = {s.SlotGeneration(), Time::timeAsDouble(), c ? double(c->length()) : 0.0};
    }
    void Stop(AudioSource& s) override { _playing.erase(s.SlotIndex()); }
    bool IsPlaying(const AudioSource& s) const override {
        auto it = _playing.find(s.SlotIndex());
        // An entry left by an earlier user of the slot has another generation and is ignored.
        if (it == _playing.end() || it->second.generation != s.SlotGeneration()) return false;
        if (s.loop()) return it->second.length > 0;
        // A 2-second clip started at 10 plays until just before 12.
        return Time::timeAsDouble() - it->second.start < it->second.length;
    }
    void Clear() { _playing.clear(); }

private:
    struct Playing {
        uint32_t generation;
        double start;
        double length;
    };
    std::unordered_map<uint32_t, Playing> _playing;
};

HeadlessOutput& Headless() {
    static HeadlessOutput out;
    return out;
}

AudioOutput* g_output = nullptr;
// Reset drops the installed output, so Current() falls back to the headless one.
ResetHook g_reset([] {
    Headless().Clear();
    g_output = nullptr;
});

}  // namespace

AudioOutput& AudioOutput::Current() { return g_output ? *g_output : Headless(); }
void AudioOutput::Install(AudioOutput* out) { g_output = out; }

void AudioSource::SetVolume(float v) {
    _volume = v < 0 ? 0 : (v > 1 ? 1 : v);
    if (isPlaying()) AudioOutput::Current().Changed(*this);
}

void AudioSource::SetLoop(bool on) {
    _loop = on;
    if (isPlaying()) AudioOutput::Current().Changed(*this);
}

void AudioSource::Play() {
    // Returning early leaves a run already in progress untouched.
    if (!_clip || !isActiveAndEnabled()) return;
    _startedAt = Time::timeAsDouble();
    AudioOutput::Current().Play(*this);
}

void AudioSource::Stop() { AudioOutput::Current().Stop(*this); }

bool AudioSource::isPlaying() const { return AudioOutput::Current().IsPlaying(*this); }

float AudioSource::time() const {
    if (!isPlaying()) return 0;
    double t = Time::timeAsDouble() - _startedAt;
    AudioClip* c = _clip.TryGet();
    // Wraps at the clip's length: 5 seconds into a 2-second loop gives 1. The length test avoids a
    // division by zero.
    if (_loop && c && c->length() > 0) t = std::fmod(t, double(c->length()));
    return static_cast<float>(t);
}

void AudioSource::Awake() {
    if (_playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { AudioOutput::Current().Forget(*this); }

void AudioSource::Fields(FieldVisitor& v) {
    v("clip", _clip);
    v("volume", _volume);
    v("loop", _loop);
    v("spatialBlend", _spatialBlend);
    v("minDistance", _minDistance);
    v("maxDistance", _maxDistance);
    v("playOnAwake", _playOnAwake);
    v("mute", _mute);
}

}  // namespace platform
