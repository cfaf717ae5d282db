#pragma once
// Keyframed float curves.
//
// Keys are kept in strictly increasing time order; no two keys share a time. Between two keys the
// curve is the cubic Hermite spline through their values with the left key's out-tangent and the
// right key's in-tangent (slopes in value units per second); an infinite tangent on either side
// holds the left key's value (a step). Before the first key the first value holds, after the last
// key the last value; a curve without keys is 0 everywhere.
//
// Automatic smooth tangents (keys added by time and value): an inner key gets the slope between
// its two neighbours, (v[i+1] - v[i-1]) / (t[i+1] - t[i-1]); the first and the last key get the
// slope of their one segment; a lone key gets 0. A key keeps automatic tangents until its
// tangents are set by hand, and adding or removing a key recomputes its automatic neighbours, so
// samples appended one by one give the same curve as the same samples added at once.
//
// JSON form: an array of keys, each [time, value] (automatic tangents) or
// [time, value, inTangent, outTangent]; keys may come in any order, a repeated time keeps the first.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <vector>

namespace platform {

/// How a key's tangents are set.
enum class TangentMode : unsigned char {
    Free,  ///< as given
    Auto,  ///< computed from the neighbouring keys, see the file comment
};

struct Keyframe {
    float time = 0;  ///< seconds
    float value = 0;
    float inTangent = 0;   ///< slope arriving at the key, value units per second
    float outTangent = 0;  ///< slope leaving the key
    TangentMode tangentMode = TangentMode::Free;

    constexpr Keyframe() = default;
    constexpr Keyframe(float t, float v) : time(t), value(v) {}
    constexpr Keyframe(float t, float v, float in, float out)
        : time(t), value(v), inTangent(in), outTangent(out) {}
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    /// Keys in any order; a key at a time already taken is dropped (the first stays).
    explicit AnimationCurve(std::vector<Keyframe> keys);

    /// A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    /// An ease in and out from (t0, v0) to (t1, v1): flat tangents at both ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    /// Adds a key with automatic smooth tangents. Returns its index, or -1 when a key already has
    /// exactly this time or the time or value is not finite (the curve is then unchanged).
    int AddKey(float time, float value);
    /// Adds a key as given (automatic only when its mode says so). Index or -1 as above.
    int AddKey(const Keyframe& key);
    /// Replaces key `index` (which may move in time); returns its new index, or -1 (curve unchanged)
    /// when the index is out of range, the time is taken by another key or is not finite.
    int MoveKey(int index, const Keyframe& key);
    /// Removes key `index`; out of range does nothing.
    void RemoveKey(int index);
    /// Removes every key.
    void Clear();

    /// The curve's value at `time` (seconds); see the file comment. A NaN time reads the first key.
    float Evaluate(float time) const;

    /// Number of keys.
    int length() const { return static_cast<int>(_keys.size()); }
    /// The keys in time order.
    const std::vector<Keyframe>& keys() const { return _keys; }
    /// Replaces every key, as the constructor does.
    void SetKeys(std::vector<Keyframe> keys);
    /// Key `index` (0..length() - 1, unchecked).
    const Keyframe& operator[](int index) const { return _keys[static_cast<std::size_t>(index)]; }

    /// Same keys, tangents and tangent modes.
    friend bool operator==(const AnimationCurve& a, const AnimationCurve& b);

private:
    int Insert(Keyframe key);
    void RefreshAuto(std::size_t index);
    void RefreshAround(std::size_t index);

    std::vector<Keyframe> _keys;
    // The key times again, packed, so that the search walks 4-byte entries.
    std::vector<float> _times;
};

/// The JSON form described in the file comment.
void to_json(nlohmann::json& j, const AnimationCurve& curve);
/// Throws nlohmann::json::type_error naming the key for anything but the JSON form.
void from_json(const nlohmann::json& j, AnimationCurve& curve);

}  // namespace platform
