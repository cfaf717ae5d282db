#pragma once
// Sound sources. Playback goes to an AudioOutput: the headless output plays a source for its
// clip's length in game time (so "is playing" turns false when the clip ends, as on a device);
// the desktop front-end installs a real device behind the same interface.
#include "scene/Engine.h"

namespace platform {

class AudioClip;
class AudioSource;

/// Where sources play. One output for the whole application.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// Starts (or restarts) the source's clip from the beginning.
    virtual void Play(AudioSource& source) = 0;
    virtual void Stop(AudioSource& source) = 0;
    /// Whether the source is still audible.
    virtual bool IsPlaying(const AudioSource& source) const = 0;
    /// The source's settings changed (volume, loop); called while it plays.
    virtual void Changed(AudioSource&) {}
    /// The source is going away.
    virtual void Forget(AudioSource& source) { Stop(source); }

    /// The installed output (the headless one unless another was installed).
    static AudioOutput& Current();
    /// Installs `out` (not owned; nullptr restores the headless output).
    static void Install(AudioOutput* out);
};

/// A sound source on a scene object.
class AudioSource : public Behaviour {
public:
    Ref<AudioClip> clip() const { return _clip; }
    void SetClip(Ref<AudioClip> c) { _clip = c; }
    /// 0 to 1.
    float volume() const { return _volume; }
    void SetVolume(float v);
    bool loop() const { return _loop; }
    void SetLoop(bool on);
    /// 0 = fully two-dimensional, 1 = fully three-dimensional.
    float spatialBlend() const { return _spatialBlend; }
    void SetSpatialBlend(float v) { _spatialBlend = v < 0 ? 0 : (v > 1 ? 1 : v); }
    float minDistance() const { return _minDistance; }
    void SetMinDistance(float v) { _minDistance = v; }
    float maxDistance() const { return _maxDistance; }
    void SetMaxDistance(float v) { _maxDistance = v; }
    bool playOnAwake() const { return _playOnAwake; }
    void SetPlayOnAwake(bool on) { _playOnAwake = on; }
    bool mute() const { return _mute; }
    /// Silences the source without stopping it; a playing source's output is told at once.
    void SetMute(bool on) {
        _mute = on;
        if (isPlaying()) AudioOutput::Current().Changed(*this);
    }

    /// Plays the clip from its start (nothing without a clip or when not active and enabled).
    void Play();
    void Stop();
    bool isPlaying() const;
    /// Seconds into the clip while playing (headless: game time since Play, wrapped when looping).
    float time() const;
    /// Game time at which the last Play started.
    double startedAt() const { return _startedAt; }

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Fields(FieldVisitor& v) override;

private:
    Ref<AudioClip> _clip;
    float _volume = 1;
    bool _loop = false;
    float _spatialBlend = 0;
    float _minDistance = 1;
    float _maxDistance = 500;
    bool _playOnAwake = false;
    bool _mute = false;
    double _startedAt = 0;
};

}  // namespace platform
