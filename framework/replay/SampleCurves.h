#pragma once
// N keyframed float curves that are always keyed together: the channels of one timeline.
//
// Each channel is a curve with exactly the rules of the engine's AnimationCurve for keys added by
// time and value (automatic smooth tangents), and evaluates to the same float, bit for bit:
//   - a key goes in at its place in time order; a key at a time that already holds one is not
//     added (the earlier key stays); a time or value that is not finite adds nothing;
//   - between two keys the cubic Hermite spline through them, each key's tangent being the slope
//     between its two neighbours (the end keys: the slope of their one segment; a lone key: 0);
//   - exactly the key's value at a key's time; the first value before the first key, the last
//     value after the last key; 0 everywhere without keys.
//
// Why not N AnimationCurves: a replay stores one key per channel per physics step with no cap,
// and the engine's curve spends 24 bytes on each key (time, value, two tangents, a mode, and the
// time again for its search). Here the channels of a timeline share their key times and the
// tangents are worked out when a segment is read, so a key costs 4 bytes per channel plus 4 for
// its time: a placement record (position, rotation, scale, active flag) takes 60 bytes a step
// instead of 264, which is what lets a 30 s run of 200 fists fit in 30 MB.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Replay {

/// The curve between two keys (times t0 < t1, values v0, v1, tangents m0, m1 in value units per
/// second) at time t: the cubic Hermite spline, with the arithmetic in the same order as
/// AnimationCurve::Evaluate. A tangent that is not finite holds v0 over the segment.
inline float HermiteBetween(float t0, float v0, float m0, float t1, float v1, float m1, float t) {
    if (!std::isfinite(m0) || !std::isfinite(m1)) return v0;
    const float dt = t1 - t0;
    const float s = (t - t0) / dt;
    const float s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * dt * m0 + (3 * s2 - 2 * s3) * v1 +
           (s3 - s2) * dt * m1;
}

template <std::size_t N>
class SampleCurves {
public:
    static_assert(N > 0, "a timeline has at least one channel");

    /// One key of every channel at one time (seconds).
    struct Key {
        float time;
        std::array<float, N> value;
    };

    /// Adds one key per channel at `time` (seconds). False, and nothing added, when a key
    /// already has exactly this time or when the time or a value is not finite.
    bool Add(float time, const std::array<float, N>& values) {
        if (!std::isfinite(time)) return false;
        for (float v : values)
            if (!std::isfinite(v)) return false;
        // Samples come in time order: appending is the common case and needs no search.
        if (_keys.empty() || _keys.back().time < time) {
            Reserve();
            _keys.push_back(Key{time, values});
            return true;
        }
        auto at = std::lower_bound(_keys.begin(), _keys.end(), time,
                                   [](const Key& k, float t) { return k.time < t; });
        if (at->time == time) return false;
        Reserve();
        at = std::lower_bound(_keys.begin(), _keys.end(), time,
                              [](const Key& k, float t) { return k.time < t; });
        _keys.insert(at, Key{time, values});
        return true;
    }

    /// Every channel evaluated at `time` (seconds); see the file comment. A NaN time reads the
    /// first key.
    std::array<float, N> Evaluate(float time) const {
        std::array<float, N> out{};
        const std::size_t n = _keys.size();
        if (n == 0) return out;
        if (!(time > _keys[0].time)) return _keys[0].value;  // NaN lands here too
        if (time >= _keys[n - 1].time) return _keys[n - 1].value;
        const std::size_t i = Segment(time);
        for (std::size_t c = 0; c < N; ++c) out[c] = Hermite(i, c, time);
        return out;
    }

    /// Channel `channel` (0..N-1, unchecked) evaluated at `time`.
    float Evaluate(std::size_t channel, float time) const {
        const std::size_t n = _keys.size();
        if (n == 0) return 0;
        if (!(time > _keys[0].time)) return _keys[0].value[channel];
        if (time >= _keys[n - 1].time) return _keys[n - 1].value[channel];
        return Hermite(Segment(time), channel, time);
    }

    /// The automatic tangent of key `index` (0..length()-1, unchecked) in `channel`: value units
    /// per second, the same as AnimationCurve gives a key added by time and value.
    float Tangent(std::size_t index, std::size_t channel) const {
        const std::size_t n = _keys.size();
        if (n < 2) return 0;
        if (index == 0) return Slope(0, 1, channel);
        if (index == n - 1) return Slope(n - 2, n - 1, channel);
        return Slope(index - 1, index + 1, channel);
    }

    /// Number of keys (the same in every channel).
    int length() const { return static_cast<int>(_keys.size()); }
    /// The keys in time order.
    const std::vector<Key>& keys() const { return _keys; }
    /// Bytes of key storage held (capacity, not only the keys in use).
    std::size_t Bytes() const { return _keys.capacity() * sizeof(Key); }

private:
    /// Grows by a quarter instead of the usual doubling: a recording only ever grows, and a
    /// doubled vector can hold twice what it uses. Still amortised constant time per key.
    void Reserve() {
        if (_keys.size() < _keys.capacity()) return;
        _keys.reserve(_keys.size() + std::max<std::size_t>(16, _keys.size() / 4));
    }

    /// The last key at or before `time`, for a time strictly inside the keys' span.
    std::size_t Segment(float time) const {
        auto after = std::upper_bound(_keys.begin(), _keys.end(), time,
                                      [](float t, const Key& k) { return t < k.time; });
        return static_cast<std::size_t>(after - _keys.begin()) - 1;
    }

    float Slope(std::size_t a, std::size_t b, std::size_t c) const {
        return (_keys[b].value[c] - _keys[a].value[c]) / (_keys[b].time - _keys[a].time);
    }

    // The same arithmetic, in the same order, as AnimationCurve::Evaluate.
    float Hermite(std::size_t i, std::size_t c, float t) const {
        const Key& a = _keys[i];
        const Key& b = _keys[i + 1];
        return HermiteBetween(a.time, a.value[c], Tangent(i, c), b.time, b.value[c], Tangent(i + 1, c), t);
    }

    std::vector<Key> _keys;
};

}  // namespace Replay
