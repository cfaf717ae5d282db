#pragma once
// Frame time, game time and real time, written by the frame loop once per frame.
#include <cstdint>

namespace platform {

class Time {
public:
    /// Scaled seconds of this frame (the fixed step inside physics callbacks).
    static float deltaTime() { return _inFixed ? _fixedDelta : static_cast<float>(_delta); }
    /// Unscaled seconds of this frame.
    static float unscaledDeltaTime() { return static_cast<float>(_unscaledDelta); }
    /// Scaled game seconds since start-up, at the start of this frame (the step's time inside physics).
    static float time() { return static_cast<float>(timeAsDouble()); }
    static double timeAsDouble() { return _inFixed ? _fixedTime : _time; }
    /// Unscaled game seconds since start-up.
    static float unscaledTime() { return static_cast<float>(_unscaledTime); }
    static double unscaledTimeAsDouble() { return _unscaledTime; }
    /// Real seconds since start-up: wall clock in a window, the sum of frame times in a fixed-step run.
    static float realtimeSinceStartup() { return static_cast<float>(_realtime); }
    static double realtimeAsDouble() { return _realtime; }
    /// Seconds per physics step (0.02).
    static float fixedDeltaTime() { return _fixedDelta; }
    static void SetFixedDeltaTime(float s) { _fixedDelta = s; }
    /// Scaled time of the last physics step.
    static float fixedTime() { return static_cast<float>(_fixedTime); }
    /// Factor from real to game time; 0 pauses game time and physics.
    static float timeScale() { return _timeScale; }
    static void SetTimeScale(float s) { _timeScale = s < 0 ? 0 : s; }
    /// Largest frame time the loop accepts (longer frames are clamped), seconds.
    static float maximumDeltaTime() { return _maxDelta; }
    static void SetMaximumDeltaTime(float s) { _maxDelta = s; }
    /// Frames begun since start-up (0 during the first frame).
    static int frameCount() { return _frameCount; }
    /// Frames begun since start-up (1 during the first frame, 0 before it).
    static int framesBegun() { return _framesBegun; }
    /// True while physics callbacks run.
    static bool inFixedTimeStep() { return _inFixed; }

    /// Back to the start-up state.
    static void Reset();

private:
    friend class Engine;
    static inline double _delta = 0, _unscaledDelta = 0, _time = 0, _unscaledTime = 0, _realtime = 0;
    static inline double _fixedTime = 0;
    static inline float _fixedDelta = 0.02f, _timeScale = 1, _maxDelta = 1.0f / 3.0f;
    static inline int _frameCount = 0;
    static inline int _framesBegun = 0;
    static inline bool _inFixed = false;
};

/// One seeded random source for the whole game (xoshiro128**, the same sequence on every machine).
class Random {
public:
    static void InitState(uint64_t seed);
    /// Uniform in [0, 1].
    static float value();
    /// Uniform float in [min, max].
    static float Range(float min, float max);
    /// Uniform int in [min, max) (min when max <= min).
    static int Range(int min, int max);
    /// Next raw 32-bit value.
    static uint32_t NextUInt();
};

}  // namespace platform
