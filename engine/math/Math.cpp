/*
 * Implements the math operations that need more than a few lines: damping, rotation conversion,
 * camera matrices, and colour and text conversion. The functions share no state; damping velocity
 * lives with the caller and must be passed back on each step. Two-dimensional damping runs through
 * the 3D version, and LookRotation falls back on FromToRotation when its up vector gives no usable
 * axis. Stream operators go through ToString, which for the float types ends in one shared
 * formatter.
 */
#include "math/Math.h"

#include <cstdio>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/matrix.hpp>
#include <ostream>

namespace platform {

namespace {

std::string Format(const char* format, float a, float b, float c, float d) {
    // Longer text is cut at 159 characters. Formats with fewer than four fields ignore the surplus
    // arguments, so shorter types pass zeros.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(a), static_cast<double>(b),
                  static_cast<double>(c), static_cast<double>(d));
    return buffer;
}

/// Wraps degrees into [0, 360), keeping a value that rounds up to 360 at 0.
float WrapDegrees(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // Floats near 360 are about 3e-5 apart, so -1e-6 + 360 rounds to exactly 360 and would leave
    // the half-open range.
    if (r >= 360.0f) r = 0.0f;
    return r;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- Vectors

Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
    // The 3D version updates this local copy, which must be written back or the next step would
    // lose its momentum.
    Vector3 velocity(currentVelocity);
    Vector3 out =
        Vector3::SmoothDamp(Vector3(current), Vector3(target), velocity, smoothTime, maxSpeed, deltaTime);
    currentVelocity = velocity.xy();
    return out.xy();
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
    // The floor keeps omega finite when the caller passes zero or a negative time.
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Rational approximation of e^-x: for x = 1 it gives 1 / 2.715 = 0.3683, against 0.3679.
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 change = current - target;
    Vector3 originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    float sqrMag = change.sqrMagnitude();
    if (sqrMag > maxChange * maxChange) change = change / std::sqrt(sqrMag) * maxChange;
    target = current - change;
    Vector3 temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    Vector3 output = target + (change + temp) * exp;
    // Never overshoot: once past the target, stop on it.
    if (Dot(originalTo - current, output - originalTo) > 0.0f) {
        output = originalTo;
        currentVelocity = zero();
    }
    return output;
}

std::string Vector2::ToString() const { return Format("(%.2f, %.2f)", x, y, 0, 0); }
std::string Vector3::ToString() const { return Format("(%.2f, %.2f, %.2f)", x, y, z, 0); }
std::string Vector4::ToString() const { return Format("(%.2f, %.2f, %.2f, %.2f)", x, y, z, w); }
std::ostream& operator<<(std::ostream& os, Vector2 v) { return os << v.ToString(); }
std::ostream& operator<<(std::ostream& os, Vector3 v) { return os << v.ToString(); }
std::ostream& operator<<(std::ostream& os, Vector4 v) { return os << v.ToString(); }

// ---- Quaternion

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 f = from.normalized();
    Vector3 t = to.normalized();
    if (f == Vector3::zero() || t == Vector3::zero()) return identity();
    float d = Vector3::Dot(f, t);
    // Directions within about 0.08 degrees of each other count as equal.
    if (d >= 1.0f - 1e-6f) return identity();
    if (d <= -1.0f + 1e-6f) {
        // Opposite directions: any axis perpendicular to `from` gives a half turn.
        Vector3 axis = Vector3::Cross(Vector3::right(), f);
        // The first cross product vanishes when `from` lies along the x axis, so the up vector
        // supplies the axis instead.
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), f);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(f, t);
    // The cross product has length sin(a) and w is 1 + cos(a), which normalise to sin(a/2) and
    // cos(a/2). For 90 degrees both are 1 and become 0.7071. Opposite vectors would give all
    // zeros, hence the earlier branch.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
    Vector3 f = forward.normalized();
    if (f == Vector3::zero()) return identity();
    Vector3 r = Vector3::Cross(upwards, f);
    // An up vector that is zero or parallel to the view direction defines no right axis, so the
    // shortest turn from +z is used.
    if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
    r.Normalize();
    Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix with columns r, u, f, converted to a quaternion (largest-diagonal branch).
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Here s is 4w, and a positive trace means |w| > 0.5, so the divisions are well conditioned. A
    // 90 degree yaw has m02 = 1, m20 = -1 and trace 1: s = 2.828, giving y = w = 0.7071.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        // With w possibly near zero, each remaining branch divides by four times the largest of x,
        // y and z, found from the largest diagonal entry.
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Vector3 Quaternion::eulerAngles() const {
    // R = Ry * Rx * Rz, so R12 = -sin(x), R02 / R22 = tan(y), R10 / R11 = tan(z).
    Quaternion q = normalized();
    float r12 = 2.0f * (q.y * q.z - q.w * q.x);
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    float sx = Mathf::Clamp(-r12, -1.0f, 1.0f);
    float ex, ey, ez;
    if (Mathf::Abs(sx) < 0.9999995f) {
        ex = std::asin(sx);
        ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    } else {
        // Looking straight up or down: y and z turn about the same axis, so put it all in y.
        ex = sx > 0.0f ? Mathf::PI / 2.0f : -Mathf::PI / 2.0f;
        // The usual y and z terms all carry a factor cos(x), which vanishes here. With z fixed at
        // 0, R20 = -sin(y) and R00 = cos(y) still give the heading.
        ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
        ez = 0.0f;
    }
    // Negative angles come out as their positive equivalents, so a pitch of -30 is reported as
    // 330.
    return {WrapDegrees(ex * Mathf::Rad2Deg), WrapDegrees(ey * Mathf::Rad2Deg),
            WrapDegrees(ez * Mathf::Rad2Deg)};
}

std::string Quaternion::ToString() const { return Format("(%.2f, %.2f, %.2f, %.2f)", x, y, z, w); }
std::ostream& operator<<(std::ostream& os, Quaternion q) { return os << q.ToString(); }

// ---- Matrix4x4

Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    return Matrix4x4(glm::perspectiveRH_NO(fovDeg * Mathf::Deg2Rad, aspect, zNear, zFar));
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    return Matrix4x4(glm::orthoRH_NO(left, right, bottom, top, zNear, zFar));
}

Matrix4x4 Matrix4x4::WorldToCamera(Vector3 position, Quaternion rotation) {
    // The camera looks along +z in the world but along -z in the right-handed view space that
    // Perspective and Ortho expect, so z is flipped after the inverse: a point 5 units ahead lands
    // at z = -5.
    return Scale({1.0f, 1.0f, -1.0f}) * TRS(position, rotation, Vector3::one()).inverse();
}

Matrix4x4 Matrix4x4::inverse() const { return Matrix4x4(glm::inverse(m)); }
Matrix4x4 Matrix4x4::transpose() const { return Matrix4x4(glm::transpose(m)); }
float Matrix4x4::determinant() const { return glm::determinant(m); }

std::string Matrix4x4::ToString() const {
    std::string s;
    for (int row = 0; row < 4; ++row) {
        // glm indexes the column first, so the row index goes second to print one matrix row per
        // line.
        s += Format("%.5f\t%.5f\t%.5f\t%.5f\n", m[0][row], m[1][row], m[2][row], m[3][row]);
    }
    return s;
}
std::ostream& operator<<(std::ostream& os, const Matrix4x4& m) { return os << m.ToString(); }

// ---- Color

bool Color::TryParseHtmlString(std::string_view text, Color& out) {
    // The two accepted lengths leave an even number of digits after '#', which keeps text[i + 1]
    // in range below.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 1, k = 0; i < text.size(); i += 2, ++k) {
        int hi = HexDigit(text[i]);
        int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        c[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    // Written only after every pair has parsed, so a bad digit late in the text leaves the
    // caller's colour alone. "#FF8000" yields 1, 0.502, 0 and the default alpha 1.
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

std::string Color::ToHtmlStringRGBA() const {
    // The conversion clamps and rounds: 0.5 becomes 127.5, then 128, printed as 80.
    Color32 c(*this);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
    return buffer;
}

std::string Color::ToString() const { return Format("RGBA(%.2f, %.2f, %.2f, %.2f)", r, g, b, a); }
std::string Color32::ToString() const {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "RGBA(%u, %u, %u, %u)", unsigned{r}, unsigned{g}, unsigned{b},
                  unsigned{a});
    return buffer;
}
std::ostream& operator<<(std::ostream& os, Color c) { return os << c.ToString(); }
std::ostream& operator<<(std::ostream& os, Color32 c) { return os << c.ToString(); }

// ---- Rect

std::string Rect::ToString() const {
    return Format("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", x, y, width, height);
}
std::ostream& operator<<(std::ostream& os, const Rect& r) { return os << r.ToString(); }

}  // namespace platform
