#pragma once
// 4x4 matrices acting on column vectors (M * v), stored column-major as glm does.
//
// Camera convention, as in the original engine: a camera looks down its local +z in the left-handed
// world, but its view matrix (WorldToCamera) flips z, so view space is right-handed with the camera
// looking down -z. Perspective and Ortho are then the GL-style projections of that view space:
// a point at view z = -near lands on clip depth -1 and one at z = -far on +1 (NDC z in [-1, 1]).
// So clip = Perspective(...) * WorldToCamera(pos, rot) * worldPoint.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <iosfwd>
#include <string>

#include "math/Quaternion.h"
#include "math/Vector.h"

namespace platform {

// ---- glm conversions
inline glm::vec2 ToGlm(Vector2 v) { return {v.x, v.y}; }
inline glm::vec3 ToGlm(Vector3 v) { return {v.x, v.y, v.z}; }
inline glm::vec4 ToGlm(Vector4 v) { return {v.x, v.y, v.z, v.w}; }
inline Vector2 FromGlm(const glm::vec2& v) { return {v.x, v.y}; }
inline Vector3 FromGlm(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline Vector4 FromGlm(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }

// ---- glm conversions (glm stores x, y, z, w but its constructor takes w first)
inline glm::quat ToGlm(Quaternion q) { return glm::quat(q.w, q.x, q.y, q.z); }
inline Quaternion FromGlm(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

struct Matrix4x4 {
    glm::mat4 m{1.0f};

    Matrix4x4() = default;
    explicit Matrix4x4(const glm::mat4& mat) : m(mat) {}
    /// From four columns.
    Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3)
        : m(ToGlm(c0), ToGlm(c1), ToGlm(c2), ToGlm(c3)) {}

    static Matrix4x4 identity() { return Matrix4x4(); }
    static Matrix4x4 zero() { return Matrix4x4(glm::mat4(0.0f)); }
    /// Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(Vector3 pos, Quaternion rot, Vector3 scale);
    static Matrix4x4 Translate(Vector3 v);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 v);
    /// GL-style perspective projection; fovDeg is the full vertical field of view in degrees,
    /// aspect is width / height, zNear and zFar are positive distances.
    static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
    /// GL-style orthographic projection of the view-space box (near and far as positive distances).
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    /// View matrix of a camera at `position` with `rotation`: inverse(TRS(position, rotation, 1))
    /// followed by a flip of z (see the file comment).
    static Matrix4x4 WorldToCamera(Vector3 position, Quaternion rotation);

    /// General inverse; a singular matrix gives non-finite entries.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;

    /// Element at (row, col), both 0..3.
    float operator()(int row, int col) const { return m[col][row]; }
    float& operator()(int row, int col) { return m[col][row]; }
    Vector4 GetColumn(int i) const { return FromGlm(m[i]); }
    Vector4 GetRow(int i) const { return {m[0][i], m[1][i], m[2][i], m[3][i]}; }
    void SetColumn(int i, Vector4 c) { m[i] = ToGlm(c); }
    /// Translation part (last column).
    Vector3 GetPosition() const { return {m[3][0], m[3][1], m[3][2]}; }

    /// Full projective transform of a point, divided by the resulting w.
    Vector3 MultiplyPoint(Vector3 p) const {
        glm::vec4 r = m * glm::vec4(p.x, p.y, p.z, 1.0f);
        return {r.x / r.w, r.y / r.w, r.z / r.w};
    }
    /// Affine transform of a point (ignores the bottom row): faster, for TRS matrices.
    Vector3 MultiplyPoint3x4(Vector3 p) const {
        return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0],
                m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
                m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
    }
    /// Transform of a direction by the upper 3x3 (no translation).
    Vector3 MultiplyVector(Vector3 v) const {
        return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
    }

    const glm::mat4& glm() const { return m; }
    /// 16 floats, column-major, ready for a GL uniform.
    const float* data() const { return &m[0][0]; }
    std::string ToString() const;
};

inline Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) { return Matrix4x4(a.m * b.m); }
inline Vector4 operator*(const Matrix4x4& a, Vector4 v) { return FromGlm(a.m * ToGlm(v)); }
/// Exact element-wise comparison.
inline bool operator==(const Matrix4x4& a, const Matrix4x4& b) { return a.m == b.m; }
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }

inline Matrix4x4 Matrix4x4::Translate(Vector3 v) {
    Matrix4x4 r;
    r.m[3] = glm::vec4(v.x, v.y, v.z, 1.0f);
    return r;
}

inline Matrix4x4 Matrix4x4::Scale(Vector3 v) {
    Matrix4x4 r;
    r.m[0][0] = v.x;
    r.m[1][1] = v.y;
    r.m[2][2] = v.z;
    return r;
}

inline Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    r.m[0] = glm::vec4(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f);
    r.m[1] = glm::vec4(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f);
    r.m[2] = glm::vec4(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f);
    return r;
}

inline Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion rot, Vector3 scale) {
    Matrix4x4 r = Rotate(rot);
    r.m[0] *= scale.x;
    r.m[1] *= scale.y;
    r.m[2] *= scale.z;
    r.m[3] = glm::vec4(pos.x, pos.y, pos.z, 1.0f);
    return r;
}

std::ostream& operator<<(std::ostream& os, const Matrix4x4& m);

}  // namespace platform
