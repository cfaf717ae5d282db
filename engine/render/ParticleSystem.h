#pragma once
// Particle effects, simulated headless: emission over time, particle ages and lifetimes, the cycle
// time and its duration. Nothing is drawn here; a renderer reads the state.
//
// States: playing (emitting while within the duration, or always when looping), paused, stopped.
// Stop ends emission at once; particles already alive live out their lifetime unless the stop
// also clears them. A non-looping system stops by itself once its duration is over and its last
// particle has died. Deactivating the scene object stops and clears the system; activating it
// plays it again when `playOnAwake` is set.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Color.h"
#include "scene/Behaviour.h"

namespace platform {

/// What Stop does with particles already alive.
enum class ParticleSystemStopBehavior {
    StopEmittingAndClear,  ///< remove them at once
    StopEmitting,          ///< let them live out their lifetime
};

class ParticleSystem : public Behaviour {
public:
    /// Seconds of one cycle; at or below 0 a non-looping system emits nothing.
    float duration() const { return _duration; }
    void SetDuration(float s) { _duration = s; }
    /// Whether the cycle restarts when the duration is over.
    bool loop() const { return _loop; }
    void SetLoop(bool on) { _loop = on; }
    /// Whether the system plays by itself when its object becomes active.
    bool playOnAwake() const { return _playOnAwake; }
    void SetPlayOnAwake(bool on) { _playOnAwake = on; }
    /// Seconds each particle lives.
    float startLifetime() const { return _startLifetime; }
    void SetStartLifetime(float s) { _startLifetime = s; }
    /// Particles emitted per second of simulation, before the multiplier.
    float rateOverTime() const { return _rateOverTime; }
    void SetRateOverTime(float perSecond) { _rateOverTime = perSecond; }
    /// Factor on `rateOverTime` (0 emits nothing; negative counts as 0).
    float rateOverTimeMultiplier() const { return _rateOverTimeMultiplier; }
    void SetRateOverTimeMultiplier(float m) { _rateOverTimeMultiplier = m; }
    /// Most particles alive at once; emission beyond it is dropped.
    int maxParticles() const { return _maxParticles; }
    void SetMaxParticles(int n) { _maxParticles = n; }
    /// World units per second a particle travels from the system's position (for a renderer).
    float startSpeed() const { return _startSpeed; }
    void SetStartSpeed(float s) { _startSpeed = s; }
    /// Width of a particle's quad in world units (for a renderer).
    float startSize() const { return _startSize; }
    void SetStartSize(float s) { _startSize = s; }
    /// Tint of every particle (for a renderer).
    Color startColor() const { return _startColor; }
    void SetStartColor(Color c) { _startColor = c; }

    /// True from Play until Stop, Pause, or the natural end of a non-looping system.
    bool isPlaying() const { return _state == State::Playing; }
    /// True while playing and inside the cycle (a looping system always is).
    bool isEmitting() const;
    bool isPaused() const { return _state == State::Paused; }
    bool isStopped() const { return _state == State::Stopped; }
    /// Seconds into the current cycle, in [0, duration].
    float time() const { return _time; }
    /// Particles alive now.
    int particleCount() const { return static_cast<int>(_ages.size()); }
    /// Seconds each live particle has lived, oldest first.
    const std::vector<float>& particleAges() const { return _ages; }
    /// Particles emitted since the system was made; live particle i is number
    /// emittedCount() - particleCount() + i, so a renderer can give each a stable direction.
    std::uint64_t emittedCount() const { return _emitted; }

    /// Starts or resumes; a stopped system starts its cycle at time 0 (alive particles stay).
    /// With `withChildren` the systems on active descendants follow.
    void Play(bool withChildren = true);
    /// Stops emission and rewinds the cycle to 0.
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    /// Freezes the simulation where it is; Play resumes.
    void Pause(bool withChildren = true);
    /// Removes every particle alive; the playing state does not change.
    void Clear(bool withChildren = true);
    /// Emits `count` particles now, whatever the state (up to maxParticles).
    void Emit(int count);
    /// Advances the simulation by `seconds`, as a frame of that length would.
    void Simulate(float seconds);

    /// Plays when `playOnAwake` is set.
    void OnEnable() override;
    /// Stops and clears.
    void OnDisable() override;
    /// Advances the simulation by the scaled frame time.
    void Update() override;
    /// duration, loop, playOnAwake, startLifetime, rateOverTime, rateOverTimeMultiplier, maxParticles,
    /// startSpeed, startSize, startColor.
    void Fields(FieldVisitor& v) override;

    /// The enabled systems on active objects, in the order they were enabled (for a renderer).
    static std::vector<ParticleSystem*> All();

private:
    /// Drops the list's entries of systems destroyed or disabled since they were listed.
    static void DropStaleListed();
    enum class State { Stopped, Playing, Paused };
    template <class F>
    void ForSystems(bool withChildren, F&& f);
    void Step(float dt);
    void Spawn(float count);

    float _duration = 5;
    bool _loop = true;
    bool _playOnAwake = true;
    float _startLifetime = 5;
    float _rateOverTime = 10;
    float _rateOverTimeMultiplier = 1;
    int _maxParticles = 1000;
    float _startSpeed = 5;
    float _startSize = 1;
    Color _startColor = Color::white();
    std::uint64_t _emitted = 0;

    State _state = State::Stopped;
    float _time = 0;
    double _emitCarry = 0;     // fractional particle owed to the next step
    std::vector<float> _ages;  // seconds each live particle has lived
    std::uint64_t _listedAs = 0;  // the number of its entry in the enabled list, 0 while none
};

}  // namespace platform
