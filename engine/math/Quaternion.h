#pragma once
// Rotations. Angles are degrees; a positive angle about an axis turns clockwise when looking along
// the axis (left-handed world), so Euler(0, 90, 0) takes forward to right and Euler(90, 0, 0) takes
// up to forward. The algebra is the usual Hamilton one, which is why these numbers match glm's.
#include <iosfwd>
#include <string>

#include "math/Vector.h"

namespace platform {

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    /// Rotation by `degrees` about `axis` (any non-zero length); identity for a zero axis.
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    /// Rotation that turns z degrees about forward, then x about right, then y about up
    /// (world axes): AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward).
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    /// Rotation whose forward is `forward` and whose up is as close to `upwards` as possible.
    /// Identity for a zero forward; when upwards is parallel to forward the shortest turn from
    /// +z to forward is used.
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards = Vector3::up());
    /// Shortest rotation taking the direction `from` to the direction `to`; identity for zero input.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    static constexpr float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    /// Angle in degrees of the turn between two rotations, 0..180.
    static float Angle(Quaternion a, Quaternion b);
    /// The opposite rotation (conjugate over squared norm).
    static Quaternion Inverse(Quaternion q);
    static Quaternion Normalize(Quaternion q) { return q.normalized(); }
    /// Spherical interpolation along the shorter arc; t clamped to [0, 1].
    static Quaternion Slerp(Quaternion a, Quaternion b, float t) {
        return SlerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    /// Normalised linear interpolation along the shorter arc; t clamped to [0, 1].
    static Quaternion Lerp(Quaternion a, Quaternion b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
    /// Turns from toward to by at most maxDegreesDelta degrees, never past it.
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);

    /// Euler angles in degrees, each in [0, 360), such that Euler(eulerAngles()) is this rotation.
    /// x lies in [0, 90] or [270, 360); at x = ±90 the whole turn about the vertical goes into y.
    Vector3 eulerAngles() const;
    /// Unit-length copy; identity when the norm is too small to divide by.
    Quaternion normalized() const;
    void Normalize() { *this = normalized(); }
    std::string ToString() const;
};

/// Composition: (a * b) applies b first, then a.
constexpr Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

/// Rotates the vector by a unit quaternion.
constexpr Vector3 operator*(Quaternion q, Vector3 v) {
    // v + 2w(q×v) + 2 q×(q×v)
    float tx = 2.0f * (q.y * v.z - q.z * v.y);
    float ty = 2.0f * (q.z * v.x - q.x * v.z);
    float tz = 2.0f * (q.x * v.y - q.y * v.x);
    return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
            v.z + q.w * tz + (q.x * ty - q.y * tx)};
}

/// True when the two rotations are the same to within float error (dot product above 1 - 1e-6).
/// Like the original engine, q and -q (the same turn) compare unequal.
constexpr bool operator==(Quaternion a, Quaternion b) { return Quaternion::Dot(a, b) > 1.0f - 0.000001f; }
constexpr bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }

inline Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    float mag = axis.magnitude();
    if (mag < 1e-6f) return identity();
    float half = degrees * Mathf::Deg2Rad * 0.5f;
    float s = Mathf::Sin(half) / mag;
    return {axis.x * s, axis.y * s, axis.z * s, Mathf::Cos(half)};
}

inline Quaternion Quaternion::Euler(float x, float y, float z) {
    float hx = x * Mathf::Deg2Rad * 0.5f, hy = y * Mathf::Deg2Rad * 0.5f, hz = z * Mathf::Deg2Rad * 0.5f;
    float sx = Mathf::Sin(hx), cx = Mathf::Cos(hx);
    float sy = Mathf::Sin(hy), cy = Mathf::Cos(hy);
    float sz = Mathf::Sin(hz), cz = Mathf::Cos(hz);
    // Expanded (0, sy, 0, cy) * (sx, 0, 0, cx) * (0, 0, sz, cz).
    return {cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
            cy * cx * cz + sy * sx * sz};
}

inline float Quaternion::Angle(Quaternion a, Quaternion b) {
    float dot = Mathf::Min(Mathf::Abs(Dot(a, b)), 1.0f);
    return dot > 1.0f - 0.000001f ? 0.0f : Mathf::Acos(dot) * 2.0f * Mathf::Rad2Deg;
}

inline Quaternion Quaternion::Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n <= 0.0f) return identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

inline Quaternion Quaternion::normalized() const {
    float mag = Mathf::Sqrt(Dot(*this, *this));
    if (mag < Mathf::Epsilon * 8.0f || !__builtin_isfinite(mag)) return identity();
    return {x / mag, y / mag, z / mag, w / mag};
}

inline Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    float s = 1.0f - t;
    return Quaternion{a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t}
        .normalized();
}

inline Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float cosTheta = Dot(a, b);
    if (cosTheta < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    // Nearly the same rotation: sin(theta) is too small to divide by, and lerp is exact enough.
    if (cosTheta > 1.0f - 1e-6f) return LerpUnclamped(a, b, t);
    float theta = Mathf::Acos(Mathf::Min(cosTheta, 1.0f));
    float sinTheta = Mathf::Sin(theta);
    float wa = Mathf::Sin((1.0f - t) * theta) / sinTheta;
    float wb = Mathf::Sin(t * theta) / sinTheta;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .normalized();
}

inline Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

std::ostream& operator<<(std::ostream& os, Quaternion q);

}  // namespace platform
