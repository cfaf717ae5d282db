/*
 * Resets the clock values to their start-up state and implements the game's one random source.
 * InitState expands a seed into four shared words, and every draw goes through NextUInt, which
 * advances them, so an extra draw anywhere shifts all later results. Reset leaves the random state
 * alone.
 */
#include "scene/Time.h"

namespace platform {

void Time::Reset() {
    _delta = _unscaledDelta = _time = _unscaledTime = _realtime = _fixedTime = 0;
    _fixedDelta = 0.02f;
    _timeScale = 1;
    _maxDelta = 1.0f / 3.0f;
    _frameCount = 0;
    _framesBegun = 0;
    _inFixed = false;
}

namespace {
uint32_t g_state[4] = {0x9E3779B9u, 0x243F6A88u, 0xB7E15162u, 0x12345678u};

uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::InitState(uint64_t seed) {
    uint64_t s = seed;
    uint64_t a = SplitMix(s), b = SplitMix(s);
    g_state[0] = uint32_t(a), g_state[1] = uint32_t(a >> 32), g_state[2] = uint32_t(b),
    g_state[3] = uint32_t(b >> 32);
    // An all-zero state would only ever produce zeros, so one bit is forced on.
    if ((g_state[0] | g_state[1] | g_state[2] | g_state[3]) == 0) g_state[0] = 1;
}

uint32_t Random::NextUInt() {
    uint32_t* s = g_state;
    const uint32_t result = Rotl(s[1] * 5, 7) * 9;
    const uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 11);
    return result;
}

// The top 24 bits fit a float exactly; dividing by 2^24 - 1 makes 1.0 reachable.
float Random::value() { return static_cast<float>(NextUInt() >> 8) / static_cast<float>((1u << 24) - 1); }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    if (max <= min) return min;
    uint64_t span = uint64_t(int64_t(max) - int64_t(min));
    // Scales the draw by multiplication: for Range(0, 6), a raw 0x80000000 gives 3.
    return static_cast<int>(int64_t(min) + int64_t((uint64_t(NextUInt()) * span) >> 32));
}

}  // namespace platform
