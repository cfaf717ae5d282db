#pragma once
// Scalar helpers with the original engine's rules (clamped lerps, banker's rounding, Sign(0) == 1,
// the tolerance of Approximately, the critically damped SmoothDamp).
//
// The float functions are the compiler's builtins (the same C library calls std::sqrt and friends
// make for floats) rather than <cmath>: every component includes this header, and <cmath> alone
// is about 9,000 lines of it.
#include <climits>
#include <limits>

namespace platform {

struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    /// Multiply degrees by this to get radians.
    static constexpr float Deg2Rad = PI / 180.0f;
    /// Multiply radians by this to get degrees.
    static constexpr float Rad2Deg = 180.0f / PI;
    /// Smallest positive float (denormal), as on desktop; Approximately scales it by 8.
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

    static float Abs(float f) { return __builtin_fabsf(f); }
    static int Abs(int v) { return v < 0 ? -v : v; }
    static float Min(float a, float b) { return a < b ? a : b; }
    static int Min(int a, int b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int Max(int a, int b) { return a > b ? a : b; }
    static float Sqrt(float f) { return __builtin_sqrtf(f); }
    /// Trigonometry in radians.
    static float Sin(float f) { return __builtin_sinf(f); }
    static float Cos(float f) { return __builtin_cosf(f); }
    static float Tan(float f) { return __builtin_tanf(f); }
    static float Asin(float f) { return __builtin_asinf(f); }
    static float Acos(float f) { return __builtin_acosf(f); }
    static float Atan(float f) { return __builtin_atanf(f); }
    static float Atan2(float y, float x) { return __builtin_atan2f(y, x); }
    static float Pow(float f, float p) { return __builtin_powf(f, p); }
    static float Exp(float f) { return __builtin_expf(f); }
    static float Log(float f) { return __builtin_logf(f); }
    static float Log10(float f) { return __builtin_log10f(f); }
    static float Floor(float f) { return __builtin_floorf(f); }
    static float Ceil(float f) { return __builtin_ceilf(f); }
    /// Rounds to the nearest integer; halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
    static float Round(float f) {
        float lower = __builtin_floorf(f);
        float diff = f - lower;
        if (diff > 0.5f) return lower + 1.0f;
        if (diff < 0.5f) return lower;
        return __builtin_fmodf(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
    }
    static int FloorToInt(float f) { return ToIntSaturated(__builtin_floorf(f)); }
    static int CeilToInt(float f) { return ToIntSaturated(__builtin_ceilf(f)); }
    /// Banker's rounding like Round; out-of-range values saturate, NaN gives 0.
    static int RoundToInt(float f) { return ToIntSaturated(Round(f)); }
    /// 1 for zero and positive values, -1 for negative ones.
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

    static float Clamp(float value, float min, float max) {
        if (value < min) return min;
        if (value > max) return max;
        return value;
    }
    static int Clamp(int value, int min, int max) {
        if (value < min) return min;
        if (value > max) return max;
        return value;
    }
    static float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
    /// a + (b - a) * t with t clamped to [0, 1].
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    /// Where value lies between a and b as a fraction in [0, 1]; 0 when a == b.
    static float InverseLerp(float a, float b, float value) {
        return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
    }
    /// Steps current toward target by at most maxDelta, never past it.
    static float MoveTowards(float current, float target, float maxDelta) {
        if (Abs(target - current) <= maxDelta) return target;
        return current + Sign(target - current) * maxDelta;
    }
    /// True when a and b differ by less than a millionth of the larger magnitude (or 8 * Epsilon).
    static bool Approximately(float a, float b) {
        return Abs(b - a) < Max(0.000001f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
    }
    /// Hermite ease between from and to; t clamped to [0, 1].
    static float SmoothStep(float from, float to, float t) {
        t = Clamp01(t);
        t = -2.0f * t * t * t + 3.0f * t * t;
        return to * t + from * (1.0f - t);
    }
    /// t wrapped into [0, length].
    static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0.0f, length); }
    /// t bounced back and forth between 0 and length.
    static float PingPong(float t, float length) {
        t = Repeat(t, length * 2.0f);
        return length - Abs(t - length);
    }
    /// Shortest signed difference target - current in degrees, in (-180, 180].
    static float DeltaAngle(float current, float target) {
        float delta = Repeat(target - current, 360.0f);
        if (delta > 180.0f) delta -= 360.0f;
        return delta;
    }
    /// Lerp of angles in degrees along the shortest way round; t clamped.
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    /// MoveTowards for angles in degrees along the shortest way round.
    static float MoveTowardsAngle(float current, float target, float maxDelta) {
        float delta = DeltaAngle(current, target);
        if (-maxDelta < delta && delta < maxDelta) return target;
        return MoveTowards(current, current + delta, maxDelta);
    }
    /// Critically damped spring toward target; currentVelocity carries state between calls (units/s),
    /// smoothTime is roughly the time to arrive (s), maxSpeed caps the speed, deltaTime is the step (s).
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
        smoothTime = Max(0.0001f, smoothTime);
        float omega = 2.0f / smoothTime;
        float x = omega * deltaTime;
        float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
        float change = current - target;
        float originalTo = target;
        float maxChange = maxSpeed * smoothTime;
        change = Clamp(change, -maxChange, maxChange);
        target = current - change;
        float temp = (currentVelocity + omega * change) * deltaTime;
        currentVelocity = (currentVelocity - omega * temp) * exp;
        float output = target + (change + temp) * exp;
        // Never overshoot. The velocity is zeroed directly: dividing the zero offset by a zero
        // deltaTime would leave NaN in the caller's state.
        if ((originalTo - current > 0.0f) == (output > originalTo)) {
            output = originalTo;
            currentVelocity = 0.0f;
        }
        return output;
    }

private:
    static int ToIntSaturated(float f) {
        if (__builtin_isnan(f)) return 0;
        if (f >= 2147483648.0f) return INT_MAX;
        if (f < -2147483648.0f) return INT_MIN;
        return static_cast<int>(f);
    }
};

}  // namespace platform
