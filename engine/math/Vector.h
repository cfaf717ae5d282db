#pragma once
// Vector types of the engine. Left-handed world: +x right, +y up, +z forward.
// == and != compare exactly; use Approximately-style checks where float error matters.
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "math/Mathf.h"

namespace platform {

struct Vector3;

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }
    static constexpr Vector2 up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 right() { return {1.0f, 0.0f}; }

    /// Component by index 0..1; throws std::out_of_range otherwise.
    float& operator[](int i) {
        switch (i) {
            case 0:
                return x;
            case 1:
                return y;
            default:
                throw std::out_of_range("Invalid Vector2 index!");
        }
    }
    float operator[](int i) const { return const_cast<Vector2&>(*this)[i]; }

    float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return Mathf::Sqrt(sqrMagnitude()); }
    /// Unit vector in the same direction, or zero when the length is below 1e-5.
    Vector2 normalized() const;
    /// Scales this vector to unit length (zero when shorter than 1e-5).
    void Normalize() { *this = normalized(); }
    std::string ToString() const;

    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b);
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    static Vector2 Min(Vector2 a, Vector2 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
    static Vector2 Max(Vector2 a, Vector2 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
    static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    /// Lerp with t clamped to [0, 1].
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    /// Steps current toward target by at most maxDistanceDelta, never past it.
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta);
    /// Unsigned angle between the two directions in degrees, 0..180; 0 when either is near zero.
    static float Angle(Vector2 from, Vector2 to);
    /// Angle from `from` to `to` in degrees, positive counter-clockwise.
    static float SignedAngle(Vector2 from, Vector2 to) {
        float sign = Mathf::Sign(from.x * to.y - from.y * to.x);
        return Angle(from, to) * sign;
    }
    /// The vector shortened to maxLength when longer.
    static Vector2 ClampMagnitude(Vector2 v, float maxLength);
    /// Component-wise critically damped spring, see Mathf::SmoothDamp; the speed cap is on the length.
    static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime,
                              float maxSpeed, float deltaTime);
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(float x_, float y_) : x(x_), y(y_) {}
    /// Widens with z = 0.
    constexpr explicit Vector3(Vector2 v) : x(v.x), y(v.y) {}

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }
    static constexpr Vector3 positiveInfinity() {
        return {Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
    }

    /// Component by index 0..2; throws std::out_of_range otherwise.
    float& operator[](int i) {
        switch (i) {
            case 0:
                return x;
            case 1:
                return y;
            case 2:
                return z;
            default:
                throw std::out_of_range("Invalid Vector3 index!");
        }
    }
    float operator[](int i) const { return const_cast<Vector3&>(*this)[i]; }

    /// Drops z.
    constexpr Vector2 xy() const { return {x, y}; }
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return Mathf::Sqrt(sqrMagnitude()); }
    /// Unit vector in the same direction, or zero when the length is below 1e-5.
    Vector3 normalized() const;
    /// Scales this vector to unit length (zero when shorter than 1e-5).
    void Normalize() { *this = normalized(); }
    std::string ToString() const;

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    /// The usual cross formula; in the left-handed world Cross(right, up) == forward.
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b);
    static float Magnitude(Vector3 v) { return v.magnitude(); }
    static Vector3 Normalize(Vector3 v) { return v.normalized(); }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    /// Lerp with t clamped to [0, 1].
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    /// Steps current toward target by at most maxDistanceDelta, never past it.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    /// Unsigned angle between the two directions in degrees, 0..180; 0 when either is near zero.
    static float Angle(Vector3 from, Vector3 to);
    /// Angle in degrees from `from` to `to`, signed by the side of `axis` the turn is on.
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
        return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
    }
    /// The vector shortened to maxLength when longer.
    static Vector3 ClampMagnitude(Vector3 v, float maxLength);
    /// Component of vector along onNormal (any length); zero when onNormal is zero.
    static Vector3 Project(Vector3 vector, Vector3 onNormal);
    /// Vector minus its component along planeNormal.
    static Vector3 ProjectOnPlane(Vector3 vector, Vector3 planeNormal);
    /// Mirror of inDirection off the plane with the given unit normal.
    static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal);
    /// Critically damped spring toward target, see Mathf::SmoothDamp; the speed cap is on the length.
    static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                              float maxSpeed, float deltaTime);
};

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    /// Widens with the given w (0 for a direction, 1 for a point).
    constexpr explicit Vector4(Vector3 v, float w_ = 0.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}

    static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    /// Component by index 0..3; throws std::out_of_range otherwise.
    float& operator[](int i) {
        switch (i) {
            case 0:
                return x;
            case 1:
                return y;
            case 2:
                return z;
            case 3:
                return w;
            default:
                throw std::out_of_range("Invalid Vector4 index!");
        }
    }
    float operator[](int i) const { return const_cast<Vector4&>(*this)[i]; }

    /// Drops w.
    constexpr Vector3 xyz() const { return {x, y, z}; }
    float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float magnitude() const { return Mathf::Sqrt(sqrMagnitude()); }
    /// Unit vector in the same direction, or zero when the length is below 1e-5.
    Vector4 normalized() const;
    void Normalize() { *this = normalized(); }
    std::string ToString() const;

    static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float Distance(Vector4 a, Vector4 b);
    static Vector4 Scale(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
    static Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    }
    /// Lerp with t clamped to [0, 1].
    static Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
};

// ---- Vector2 operators
constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
constexpr Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
constexpr Vector2 operator*(float d, Vector2 a) { return {a.x * d, a.y * d}; }
/// Component-wise product, as Vector2::Scale.
constexpr Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
constexpr Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
constexpr Vector2& operator+=(Vector2& a, Vector2 b) { return a = a + b; }
constexpr Vector2& operator-=(Vector2& a, Vector2 b) { return a = a - b; }
constexpr Vector2& operator*=(Vector2& a, float d) { return a = a * d; }
constexpr Vector2& operator/=(Vector2& a, float d) { return a = a / d; }
constexpr bool operator==(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }

// ---- Vector3 operators
constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
constexpr Vector3 operator*(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
constexpr Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
constexpr Vector3& operator+=(Vector3& a, Vector3 b) { return a = a + b; }
constexpr Vector3& operator-=(Vector3& a, Vector3 b) { return a = a - b; }
constexpr Vector3& operator*=(Vector3& a, float d) { return a = a * d; }
constexpr Vector3& operator/=(Vector3& a, float d) { return a = a / d; }
constexpr bool operator==(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }

// ---- Vector4 operators
constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
constexpr Vector4 operator-(Vector4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
constexpr Vector4 operator*(Vector4 a, float d) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
constexpr Vector4 operator*(float d, Vector4 a) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
constexpr Vector4 operator/(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
constexpr Vector4& operator+=(Vector4& a, Vector4 b) { return a = a + b; }
constexpr Vector4& operator-=(Vector4& a, Vector4 b) { return a = a - b; }
constexpr Vector4& operator*=(Vector4& a, float d) { return a = a * d; }
constexpr Vector4& operator/=(Vector4& a, float d) { return a = a / d; }
constexpr bool operator==(Vector4 a, Vector4 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
constexpr bool operator!=(Vector4 a, Vector4 b) { return !(a == b); }

// ---- Out-of-line-looking members, kept inline for speed
inline Vector2 Vector2::normalized() const {
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero();
}
inline float Vector2::Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
inline Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 to = target - current;
    float sqDist = to.sqrMagnitude();
    if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + to / Mathf::Sqrt(sqDist) * maxDistanceDelta;
}
inline float Vector2::Angle(Vector2 from, Vector2 to) {
    float denominator = Mathf::Sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < 1e-15f) return 0.0f;
    return Mathf::Acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}
inline Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
    return v.sqrMagnitude() > maxLength * maxLength ? v.normalized() * maxLength : v;
}

inline Vector3 Vector3::normalized() const {
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero();
}
inline float Vector3::Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
inline Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 to = target - current;
    float sqDist = to.sqrMagnitude();
    if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + to / Mathf::Sqrt(sqDist) * maxDistanceDelta;
}
inline float Vector3::Angle(Vector3 from, Vector3 to) {
    float denominator = Mathf::Sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < 1e-15f) return 0.0f;
    return Mathf::Acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}
inline Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    return v.sqrMagnitude() > maxLength * maxLength ? v.normalized() * maxLength : v;
}
inline Vector3 Vector3::Project(Vector3 vector, Vector3 onNormal) {
    float sqrMag = Dot(onNormal, onNormal);
    if (sqrMag < Mathf::Epsilon) return zero();
    return onNormal * (Dot(vector, onNormal) / sqrMag);
}
inline Vector3 Vector3::ProjectOnPlane(Vector3 vector, Vector3 planeNormal) {
    return vector - Project(vector, planeNormal);
}
inline Vector3 Vector3::Reflect(Vector3 inDirection, Vector3 inNormal) {
    return inDirection - 2.0f * Dot(inNormal, inDirection) * inNormal;
}

inline Vector4 Vector4::normalized() const {
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero();
}
inline float Vector4::Distance(Vector4 a, Vector4 b) { return (a - b).magnitude(); }

std::ostream& operator<<(std::ostream& os, Vector2 v);
std::ostream& operator<<(std::ostream& os, Vector3 v);
std::ostream& operator<<(std::ostream& os, Vector4 v);

}  // namespace platform
