#pragma once
// JSON forms of the math types, all arrays of numbers: Vector2 [x,y], Vector3 [x,y,z],
// Vector4 and Quaternion [x,y,z,w], Color [r,g,b,a], Rect [x,y,width,height].
// A Color is also read from "#RRGGBB" or "#RRGGBBAA". Reading anything else throws
// nlohmann::json::type_error (wrong kind or length, a number past the float range) or other_error
// (bad colour text).
#include <cmath>
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "math/Math.h"

namespace platform {

namespace math_json_detail {

/// Checks that j is an array of exactly n numbers that a float holds, naming `what` in the error
/// (a double past the float range has no float value: converting it is undefined).
inline void RequireNumbers(const nlohmann::json& j, std::size_t n, const char* what) {
    bool ok = j.is_array() && j.size() == n;
    for (std::size_t i = 0; ok && i < n; ++i)
        ok = j[i].is_number() &&
             std::fabs(j[i].get<double>()) <= static_cast<double>(std::numeric_limits<float>::max());
    if (!ok) {
        throw nlohmann::json::type_error::create(302,
                                                 std::string(what) + " must be an array of " +
                                                     std::to_string(n) +
                                                     " numbers within the float range, got " + j.dump(),
                                                 &j);
    }
}

}  // namespace math_json_detail

inline void to_json(nlohmann::json& j, const Vector2& v) { j = nlohmann::json::array({v.x, v.y}); }
inline void to_json(nlohmann::json& j, const Vector3& v) { j = nlohmann::json::array({v.x, v.y, v.z}); }
inline void to_json(nlohmann::json& j, const Vector4& v) { j = nlohmann::json::array({v.x, v.y, v.z, v.w}); }
inline void to_json(nlohmann::json& j, const Quaternion& q) {
    j = nlohmann::json::array({q.x, q.y, q.z, q.w});
}
inline void to_json(nlohmann::json& j, const Color& c) { j = nlohmann::json::array({c.r, c.g, c.b, c.a}); }
inline void to_json(nlohmann::json& j, const Rect& r) {
    j = nlohmann::json::array({r.x, r.y, r.width, r.height});
}

inline void from_json(const nlohmann::json& j, Vector2& v) {
    math_json_detail::RequireNumbers(j, 2, "Vector2");
    v = {j[0].get<float>(), j[1].get<float>()};
}
inline void from_json(const nlohmann::json& j, Vector3& v) {
    math_json_detail::RequireNumbers(j, 3, "Vector3");
    v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}
inline void from_json(const nlohmann::json& j, Vector4& v) {
    math_json_detail::RequireNumbers(j, 4, "Vector4");
    v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}
/// Read as stored, not normalised.
inline void from_json(const nlohmann::json& j, Quaternion& q) {
    math_json_detail::RequireNumbers(j, 4, "Quaternion");
    q = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}
inline void from_json(const nlohmann::json& j, Color& c) {
    if (j.is_string()) {
        const std::string& text = j.get_ref<const std::string&>();
        if (!Color::TryParseHtmlString(text, c)) {
            throw nlohmann::json::other_error::create(
                501, "Color text must be #RRGGBB or #RRGGBBAA, got \"" + text + "\"", &j);
        }
        return;
    }
    math_json_detail::RequireNumbers(j, 4, "Color");
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}
inline void from_json(const nlohmann::json& j, Rect& r) {
    math_json_detail::RequireNumbers(j, 4, "Rect");
    r = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}

}  // namespace platform
