#pragma once

#include <array>
#include <string>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace qelt {

struct Plane;

// Column-major 4x4 matrix; field m<row><col>. Projections follow the OpenGL clip convention
// (z in [-1, 1], the camera looks down -z in view space).
struct Matrix4x4 {
    // Declaration order is the storage order: first column m00, m10, m20, m30.
    float m00 = 0.0f, m10 = 0.0f, m20 = 0.0f, m30 = 0.0f;
    float m01 = 0.0f, m11 = 0.0f, m21 = 0.0f, m31 = 0.0f;
    float m02 = 0.0f, m12 = 0.0f, m22 = 0.0f, m32 = 0.0f;
    float m03 = 0.0f, m13 = 0.0f, m23 = 0.0f, m33 = 0.0f;

    constexpr Matrix4x4() = default;
    constexpr Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3)
        : m00(c0.x),
          m10(c0.y),
          m20(c0.z),
          m30(c0.w),
          m01(c1.x),
          m11(c1.y),
          m21(c1.z),
          m31(c1.w),
          m02(c2.x),
          m12(c2.y),
          m22(c2.z),
          m32(c2.w),
          m03(c3.x),
          m13(c3.y),
          m23(c3.z),
          m33(c3.w) {}

    static const Matrix4x4 zero;
    static const Matrix4x4 identity;

    // Element by row and column, 0..3 each; throws std::out_of_range otherwise.
    float& operator()(int row, int col);
    float operator()(int row, int col) const;
    // Element by storage index (row + col * 4), 0..15; throws std::out_of_range otherwise.
    float& operator[](int index);
    float operator[](int index) const;
    // The 16 elements in column-major order (index = row + col * 4), e.g. for upload.
    std::array<float, 16> toArray() const;
    static Matrix4x4 fromArray(const std::array<float, 16>& values);

    Vector4 getColumn(int index) const;
    Vector4 getRow(int index) const;
    void setColumn(int index, const Vector4& column);
    void setRow(int index, const Vector4& row);

    // Applies the full matrix and divides by the resulting w.
    Vector3 multiplyPoint(const Vector3& point) const;
    // Affine transform: ignores the projective row.
    Vector3 multiplyPoint3x4(const Vector3& point) const;
    // Direction: upper 3x3 only, no translation.
    Vector3 multiplyVector(const Vector3& vector) const;
    Plane transformPlane(const Plane& plane) const;

    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;
    bool isIdentity() const;
    // Column lengths of the upper 3x3; a mirrored matrix (negative determinant) reports x negative,
    // so that trs(position, rotation(), lossyScale()) rebuilds a TRS matrix.
    Vector3 lossyScale() const;
    // Rotation part of the upper 3x3 with the scale divided out.
    Quaternion rotation() const;
    Vector3 position() const { return {m03, m13, m23}; }
    // True when the upper 3x3 is a rotation times a (non-zero) scale and the last row is (0,0,0,1).
    bool validTRS() const;
    void setTRS(const Vector3& pos, const Quaternion& q, const Vector3& s);
    // Rows of four values, tab separated and five decimals each, as the engine prints matrices.
    std::string toString() const;

    static Matrix4x4 trs(const Vector3& pos, const Quaternion& q, const Vector3& s);
    static Matrix4x4 translate(const Vector3& vector);
    static Matrix4x4 rotate(const Quaternion& q);
    static Matrix4x4 scale(const Vector3& vector);
    static Matrix4x4 inverse(const Matrix4x4& m) { return m.inverse(); }
    static Matrix4x4 transpose(const Matrix4x4& m) { return m.transpose(); }
    static float determinant(const Matrix4x4& m) { return m.determinant(); }
    static Matrix4x4 perspective(float fovDeg, float aspect, float zNear, float zFar);
    static Matrix4x4 ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 frustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // Object-to-world matrix placing an object at `from` with its +z facing `to`.
    static Matrix4x4 lookAt(const Vector3& from, const Vector3& to, const Vector3& up);
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& m, const Vector4& v);
// Exact element equality, as the engine compares matrices.
bool operator==(const Matrix4x4& a, const Matrix4x4& b);
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) {
    return !(a == b);
}

inline constexpr Matrix4x4 Matrix4x4::zero{};
inline constexpr Matrix4x4 Matrix4x4::identity{
    Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f), Vector4(0.0f, 0.0f, 1.0f, 0.0f),
    Vector4(0.0f, 0.0f, 0.0f, 1.0f)};

}  // namespace qelt
