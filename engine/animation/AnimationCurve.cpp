/*
 * Stores a curve as sorted keys and reads values between them by cubic interpolation. Each edit
 * checks its input, changes the key list and the parallel list of times at the same index, then
 * recomputes automatic tangents where neighbours may have changed, so evaluation only reads
 * finished slopes. The search relies on both lists being equally long and strictly increasing in
 * time. The JSON functions write the keys out and rebuild a curve through SetKeys, which restores
 * that order.
 */
#include "animation/AnimationCurve.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace platform {
namespace {

bool IsFinite(float f) { return std::isfinite(f); }

// The keys must differ in time; the strict key order guarantees it for any two distinct keys of a
// curve.
float Slope(const Keyframe& a, const Keyframe& b) { return (b.value - a.value) / (b.time - a.time); }

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

// With t0 == t1 the slope falls back to 0 instead of dividing by zero, and SetKeys then keeps only
// the first key.
AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({Keyframe(t0, v0, slope, slope), Keyframe(t1, v1, slope, slope)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({Keyframe(t0, v0, 0, 0), Keyframe(t1, v1, 0, 0)});
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    // Non-finite times go first, because a NaN would break the ordering that the sort needs.
    std::erase_if(keys, [](const Keyframe& k) { return !IsFinite(k.time); });
    // Stable, so that among keys with equal times the one given first stays in front and survives
    // the unique step below.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
               keys.end());
    _keys = std::move(keys);
    _times.resize(_keys.size());
    for (std::size_t i = 0; i < _keys.size(); ++i) _times[i] = _keys[i].time;
    // Runs once every key is in place, since a tangent depends on the key to its right as well as
    // the one to its left.
    for (std::size_t i = 0; i < _keys.size(); ++i) RefreshAuto(i);
}

void AnimationCurve::Clear() {
    _keys.clear();
    _times.clear();
}

int AnimationCurve::AddKey(float time, float value) {
    if (!IsFinite(value)) return -1;
    Keyframe k(time, value);
    k.tangentMode = TangentMode::Auto;
    return Insert(k);
}

// Tangents are not checked, so an infinite one passes and makes a step.
int AnimationCurve::AddKey(const Keyframe& key) {
    if (!IsFinite(key.value)) return -1;
    return Insert(key);
}

int AnimationCurve::Insert(Keyframe key) {
    if (!IsFinite(key.time)) return -1;
    auto at = std::lower_bound(_times.begin(), _times.end(), key.time);
    if (at != _times.end() && *at == key.time) return -1;
    // Taken as an index before inserting, because growing _times may invalidate the iterator.
    const auto index = static_cast<std::size_t>(at - _times.begin());
    _times.insert(at, key.time);
    _keys.insert(_keys.begin() + static_cast<std::ptrdiff_t>(index), key);
    RefreshAround(index);
    return static_cast<int>(index);
}

// Every check runs before RemoveKey, since a refusal after it would lose the old key. The key's
// own present time does not count as taken. With keys at 0, 1 and 2, moving key 0 to 1.5 returns
// index 1.
int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= length() || !IsFinite(key.time) || !IsFinite(key.value)) return -1;
    const auto i = static_cast<std::size_t>(index);
    auto at = std::lower_bound(_times.begin(), _times.end(), key.time);
    if (at != _times.end() && *at == key.time && static_cast<std::size_t>(at - _times.begin()) != i)
        return -1;
    RemoveKey(index);
    return Insert(key);
}

void AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length()) return;
    const auto i = static_cast<std::size_t>(index);
    _keys.erase(_keys.begin() + index);
    _times.erase(_times.begin() + index);
    // The keys on either side of the gap are now each other's neighbours.
    if (i > 0) RefreshAuto(i - 1);
    if (i < _keys.size()) RefreshAuto(i);
}

void AnimationCurve::RefreshAround(std::size_t index) {
    if (index > 0) RefreshAuto(index - 1);
    RefreshAuto(index);
    if (index + 1 < _keys.size()) RefreshAuto(index + 1);
}

// Keys in Free mode keep their tangents. For keys (0, 0), (1, 2) and (3, 3) the automatic slopes
// are 2, then (3 - 0) / (3 - 0) = 1, then 0.5.
void AnimationCurve::RefreshAuto(std::size_t i) {
    Keyframe& k = _keys[i];
    if (k.tangentMode != TangentMode::Auto) return;
    const std::size_t n = _keys.size();
    float m = 0;
    if (n >= 2) {
        if (i == 0)
            m = Slope(_keys[0], _keys[1]);
        else if (i == n - 1)
            m = Slope(_keys[n - 2], _keys[n - 1]);
        else
            m = Slope(_keys[i - 1], _keys[i + 1]);
    }
    k.inTangent = k.outTangent = m;
}

float AnimationCurve::Evaluate(float t) const {
    const std::size_t n = _times.size();
    if (n == 0) return 0;
    const float* times = _times.data();
    if (!(t > times[0])) return _keys[0].value;  // NaN lands here too
    if (t >= times[n - 1]) return _keys[n - 1].value;
    // Last key at or before t, by a branch-free halving search: base[0] <= t holds throughout.
    const float* base = times;
    std::size_t len = n;
    // With times 0, 1, 2, 3 and t = 1.5, base[2] is too late, then base[1] fits, giving i = 1. Key
    // i + 1 exists because t is before the last time.
    while (len > 1) {
        const std::size_t half = len / 2;
        base = base[half] <= t ? base + half : base;
        len -= half;
    }
    const auto i = static_cast<std::size_t>(base - times);
    const Keyframe& a = _keys[i];
    const Keyframe& b = _keys[i + 1];
    const float m0 = a.outTangent, m1 = b.inTangent;
    // An infinite slope has to leave here, as multiplying it by a zero weight below would give
    // NaN.
    if (!IsFinite(m0) || !IsFinite(m1)) return a.value;
    const float dt = b.time - a.time;
    const float s = (t - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    // Tangents are slopes per second while s runs from 0 to 1, hence the factor dt. An ease from
    // (0, 0) to (1, 1) at t = 0.25 gives 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * m0 + (3 * s2 - 2 * s3) * b.value +
           (s3 - s2) * dt * m1;
}

bool operator==(const AnimationCurve& a, const AnimationCurve& b) {
    return std::equal(a._keys.begin(), a._keys.end(), b._keys.begin(), b._keys.end(),
                      [](const Keyframe& x, const Keyframe& y) {
                          // Exact comparison, so a NaN tangent makes a curve unequal even to
                          // itself.
                          return x.time == y.time && x.value == y.value && x.inTangent == y.inTangent &&
                                 x.outTangent == y.outTangent && x.tangentMode == y.tangentMode;
                      });
}

// ---- JSON ----------------------------------------------------------------------------------------

namespace {

// JSON has no infinities, and an infinite tangent is how a step is written.
nlohmann::json TangentToJson(float m) {
    if (std::isinf(m)) return m > 0 ? "Infinity" : "-Infinity";
    return m;
}

float TangentFromJson(const nlohmann::json& j, const std::string& where) {
    if (j.is_number()) {
        const double m = j.get<double>();
        // A number too large for a float, such as 1e39, falls through to the throw instead of
        // becoming infinite.
        if (std::fabs(m) <= std::numeric_limits<float>::max()) return static_cast<float>(m);
    }
    if (j == "Infinity") return std::numeric_limits<float>::infinity();
    if (j == "-Infinity") return -std::numeric_limits<float>::infinity();
    throw nlohmann::json::type_error::create(
        302, where + ": a tangent is a number, \"Infinity\" or \"-Infinity\"", &j);
}

}  // namespace

void to_json(nlohmann::json& j, const AnimationCurve& curve) {
    j = nlohmann::json::array();
    for (const Keyframe& k : curve.keys()) {
        // Automatic tangents are left out because reading the keys back computes them again.
        if (k.tangentMode == TangentMode::Auto)
            j.push_back({k.time, k.value});
        else
            j.push_back({k.time, k.value, TangentToJson(k.inTangent), TangentToJson(k.outTangent)});
    }
}

// Keys gather in a local list and reach the curve only at the end, so a throw on a bad key leaves
// the curve as it was.
void from_json(const nlohmann::json& j, AnimationCurve& curve) {
    if (!j.is_array())
        throw nlohmann::json::type_error::create(302, "a curve is an array of keys, got " + j.dump(), &j);
    std::vector<Keyframe> keys;
    keys.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto& e = j[i];
        const std::string where = "key " + std::to_string(i);
        // The size is tested before e[0] and e[1] are read, so a short array is reported rather
        // than indexed past its end.
        if (!e.is_array() || (e.size() != 2 && e.size() != 4) || !e[0].is_number() || !e[1].is_number())
            throw nlohmann::json::type_error::create(
                302,
                where + ": a key is [time, value] or [time, value, inTangent, outTangent], got " + e.dump(),
                &e);
        // Checked as doubles: a number beyond the float range may not be converted.
        const double t = e[0].get<double>(), v = e[1].get<double>();
        const double limit = std::numeric_limits<float>::max();
        if (!(std::fabs(t) <= limit) || !(std::fabs(v) <= limit))
            throw nlohmann::json::type_error::create(302, where + ": time and value must be finite floats",
                                                     &e);
        Keyframe k(static_cast<float>(t), static_cast<float>(v));
        if (e.size() == 4) {
            k.inTangent = TangentFromJson(e[2], where);
            k.outTangent = TangentFromJson(e[3], where);
        } else {
            k.tangentMode = TangentMode::Auto;
        }
        keys.push_back(k);
    }
    curve.SetKeys(std::move(keys));
}

}  // namespace platform
