/*
 * Builds, combines, inverts and takes apart 4x4 transforms. Elements are stored column by column,
 * and kElements ties a flat index to its field for the accessors, array conversion, transpose and
 * comparison. Vectors are columns multiplied on the right, so translation sits in m03, m13 and
 * m23, and a * b applies b first. trs composes position, rotation and scale; lossyScale and
 * rotation recover the last two from the columns, and transformPlane depends on inverse and on its
 * zero result for singular input.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/math/Mathf.h"
#include "engine/math/Plane.h"

namespace qelt {

namespace {

// Member table in storage order: lets index access stay well defined without pointer arithmetic over fields.
constexpr float Matrix4x4::*kElements[16] = {
    &Matrix4x4::m00, &Matrix4x4::m10, &Matrix4x4::m20, &Matrix4x4::m30, &Matrix4x4::m01, &Matrix4x4::m11,
    &Matrix4x4::m21, &Matrix4x4::m31, &Matrix4x4::m02, &Matrix4x4::m12, &Matrix4x4::m22, &Matrix4x4::m32,
    &Matrix4x4::m03, &Matrix4x4::m13, &Matrix4x4::m23, &Matrix4x4::m33,
};

// The table lookup has no bounds check of its own, so the accessors call this before they touch
// kElements.
void checkIndex(int index, int limit, const char* message) {
    if (index < 0 || index >= limit) throw std::out_of_range(message);
}

}  // namespace

float& Matrix4x4::operator()(int row, int col) {
    // Row and column are checked separately because a bad pair can still give a valid flat index:
    // row 5, column 0 would reach m11.
    checkIndex(row, 4, "Invalid matrix index!");
    checkIndex(col, 4, "Invalid matrix index!");
    // Row 1, column 2 gives 1 + 2 * 4 = 9, which is m12.
    return this->*kElements[row + col * 4];
}

float Matrix4x4::operator()(int row, int col) const {
    // Casting const away lets both overloads share the checks; the element is only read here.
    return const_cast<Matrix4x4&>(*this)(row, col);
}

float& Matrix4x4::operator[](int index) {
    checkIndex(index, 16, "Invalid matrix index!");
    return this->*kElements[index];
}

float Matrix4x4::operator[](int index) const {
    return const_cast<Matrix4x4&>(*this)[index];
}

// The array is in column order, so out[1] is m10 and out[4] is m01. fromArray expects the same
// order, and the two round-trip exactly.
std::array<float, 16> Matrix4x4::toArray() const {
    std::array<float, 16> out{};
    for (int i = 0; i < 16; ++i) out[i] = this->*kElements[i];
    return out;
}

Matrix4x4 Matrix4x4::fromArray(const std::array<float, 16>& values) {
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i) m.*kElements[i] = values[i];
    return m;
}

Vector4 Matrix4x4::getColumn(int index) const {
    checkIndex(index, 4, "Invalid column index!");
    // A column is four neighbouring elements in storage.
    return {(*this)[index * 4], (*this)[index * 4 + 1], (*this)[index * 4 + 2], (*this)[index * 4 + 3]};
}

Vector4 Matrix4x4::getRow(int index) const {
    checkIndex(index, 4, "Invalid row index!");
    // Elements of a row lie four apart: row 1 reads indices 1, 5, 9 and 13.
    return {(*this)[index], (*this)[index + 4], (*this)[index + 8], (*this)[index + 12]};
}

void Matrix4x4::setColumn(int index, const Vector4& c) {
    checkIndex(index, 4, "Invalid column index!");
    (*this)[index * 4] = c.x;
    (*this)[index * 4 + 1] = c.y;
    (*this)[index * 4 + 2] = c.z;
    (*this)[index * 4 + 3] = c.w;
}

void Matrix4x4::setRow(int index, const Vector4& r) {
    // Checking up front keeps the write whole. With index 4, the assignments would change elements
    // 4, 8 and 12 before element 16 threw.
    checkIndex(index, 4, "Invalid row index!");
    (*this)[index] = r.x;
    (*this)[index + 4] = r.y;
    (*this)[index + 8] = r.z;
    (*this)[index + 12] = r.w;
}

// Full projective transform: p is taken with w 1 and the result is divided by the transformed w.
// That w must not be zero. Use this for projection matrices, where the bottom row matters.
Vector3 Matrix4x4::multiplyPoint(const Vector3& p) const {
    float x = m00 * p.x + m01 * p.y + m02 * p.z + m03;
    float y = m10 * p.x + m11 * p.y + m12 * p.z + m13;
    float z = m20 * p.x + m21 * p.y + m22 * p.z + m23;
    float w = 1.0f / (m30 * p.x + m31 * p.y + m32 * p.z + m33);
    return {x * w, y * w, z * w};
}

// Skips the bottom row and the division, so it matches multiplyPoint only when the bottom row is
// 0, 0, 0, 1.
Vector3 Matrix4x4::multiplyPoint3x4(const Vector3& p) const {
    return {m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
            m20 * p.x + m21 * p.y + m22 * p.z + m23};
}

// Leaves out the translation column, as a direction has no position. Scale still applies, so the
// length can change.
Vector3 Matrix4x4::multiplyVector(const Vector3& v) const {
    return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
            m20 * v.x + m21 * v.y + m22 * v.z};
}

Plane Matrix4x4::transformPlane(const Plane& plane) const {
    // Planes transform by the inverse transpose.
    Matrix4x4 it = inverse();
    const Vector3& n = plane.normal;
    float d = plane.distance;
    // The plane is treated as the 4-vector (normal, distance). Reading the inverse by columns
    // instead of rows applies its transpose without building it.
    Vector3 nn{it.m00 * n.x + it.m10 * n.y + it.m20 * n.z + it.m30 * d,
               it.m01 * n.x + it.m11 * n.y + it.m21 * n.z + it.m31 * d,
               it.m02 * n.x + it.m12 * n.y + it.m22 * n.z + it.m32 * d};
    float nd = it.m03 * n.x + it.m13 * n.y + it.m23 * n.z + it.m33 * d;
    float len = nn.magnitude();
    Plane out;
    // Normal and distance are divided by the same length, so the plane stays the same while its
    // normal becomes unit length. Translating the plane with normal (0, 1, 0) and distance 0 by 5
    // along y gives distance -5. A singular matrix makes inverse return zeros, the length is 0,
    // and a default Plane is returned.
    if (len > 0.0f) {
        out.normal = nn / len;
        out.distance = nd / len;
    }
    return out;
}

// Fills inv with the adjugate, which is the transposed matrix of signed 3x3 minors, then divides
// it by the determinant. For scale(2, 4, 8), inv[0] is 4 * 8 * 1 = 32, the determinant is 2 * 32 =
// 64, and the first element becomes 0.5.
Matrix4x4 Matrix4x4::inverse() const {
    // Working from a copy in storage order keeps the indices below the same as in kElements.
    std::array<float, 16> m = toArray();
    std::array<float, 16> inv{};
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first column of the matrix times the first row of the adjugate gives the determinant, so
    // the minors already computed are reused.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A singular matrix has no inverse; the engine answers with the zero matrix.
    if (det == 0.0f || !std::isfinite(det)) return zero;
    float invDet = 1.0f / det;
    for (float& v : inv) v *= invDet;
    return fromArray(inv);
}

// Element (r, c) is written to (c, r) of a separate matrix, so no value is overwritten before it
// is read.
Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.*kElements[c + r * 4] = this->*kElements[r + c * 4];
    return t;
}

// Expands over pairs of rows: the s terms are 2x2 minors of rows 0 and 1, the c terms those of
// rows 2 and 3. Each product joins minors from complementary columns, which is why the numbers in
// a pair add up to 5.
float Matrix4x4::determinant() const {
    float s0 = m00 * m11 - m10 * m01;
    float s1 = m00 * m12 - m10 * m02;
    float s2 = m00 * m13 - m10 * m03;
    float s3 = m01 * m12 - m11 * m02;
    float s4 = m01 * m13 - m11 * m03;
    float s5 = m02 * m13 - m12 * m03;
    float c5 = m22 * m33 - m32 * m23;
    float c4 = m21 * m33 - m31 * m23;
    float c3 = m21 * m32 - m31 * m22;
    float c2 = m20 * m33 - m30 * m23;
    float c1 = m20 * m32 - m30 * m22;
    float c0 = m20 * m31 - m30 * m21;
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

// The comparison is exact, so a product that is identity only up to rounding gives false.
bool Matrix4x4::isIdentity() const {
    return *this == identity;
}

namespace {

// Determinant of the upper-left 3x3 block; lossyScale needs just its sign, which is negative for a
// mirrored basis.
float det3(const Matrix4x4& m) {
    return m.m00 * (m.m11 * m.m22 - m.m12 * m.m21) - m.m01 * (m.m10 * m.m22 - m.m12 * m.m20) +
           m.m02 * (m.m10 * m.m21 - m.m11 * m.m20);
}

}  // namespace

// Takes the column lengths as scale. Lengths lose their sign, so a mirrored matrix is reported
// with a negative x whichever axis was flipped: scale(1, -2, 1) gives (-1, 2, 1). Two flipped axes
// cancel out and give three positive values.
Vector3 Matrix4x4::lossyScale() const {
    Vector3 s{Vector3(m00, m10, m20).magnitude(), Vector3(m01, m11, m21).magnitude(),
              Vector3(m02, m12, m22).magnitude()};
    if (det3(*this) < 0.0f) s.x = -s.x;
    return s;
}

Quaternion Matrix4x4::rotation() const {
    Vector3 s = lossyScale();
    // A column of zero length has no direction and would cause a division by zero, so the answer
    // falls back to identity.
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) return Quaternion::identity;
    Vector3 c0 = Vector3(m00, m10, m20) / s.x;
    Vector3 c1 = Vector3(m01, m11, m21) / s.y;
    Vector3 c2 = Vector3(m02, m12, m22) / s.z;
    // Re-orthonormalise so a slightly skewed matrix still yields a unit rotation.
    c2 = c2.normalized();
    // The third column keeps its direction and the others are rebuilt around it, in this order.
    // Cross products of this form always give a right-handed basis, which a rotation needs even if
    // the source was mirrored. The second product needs no normalising, because c2 and c0 are
    // already unit length and perpendicular.
    c0 = Vector3::cross(c1, c2).normalized();
    c1 = Vector3::cross(c2, c0);
    return Quaternion::lookRotation(c2, c1);
}

bool Matrix4x4::validTRS() const {
    // The bottom row must match exactly; a projection matrix, with m32 at -1, fails here.
    if (m30 != 0.0f || m31 != 0.0f || m32 != 0.0f || m33 != 1.0f) return false;
    Vector3 c0{m00, m10, m20};
    Vector3 c1{m01, m11, m21};
    Vector3 c2{m02, m12, m22};
    float l0 = c0.magnitude(), l1 = c1.magnitude(), l2 = c2.magnitude();
    // Rejects a scale of nearly zero on an axis, which would also break the divisions below.
    if (l0 < 1e-12f || l1 < 1e-12f || l2 < 1e-12f) return false;
    const float tol = 1e-4f;
    // Dividing by both lengths leaves the cosine of the angle between two columns, so the
    // tolerance does not depend on scale. Shear fails this test, while a mirrored matrix passes
    // because the sign of the basis is not examined.
    return std::fabs(Vector3::dot(c0, c1)) / (l0 * l1) < tol &&
           std::fabs(Vector3::dot(c0, c2)) / (l0 * l2) < tol &&
           std::fabs(Vector3::dot(c1, c2)) / (l1 * l2) < tol;
}

void Matrix4x4::setTRS(const Vector3& pos, const Quaternion& q, const Vector3& s) {
    *this = trs(pos, q, s);
}

std::string Matrix4x4::toString() const {
    std::string out;
    // Holds the longest possible row: a finite float needs at most 46 characters with sign, 39
    // digits, point and 5 decimals, so four of them with separators and terminator take 189.
    char buf[200];
    for (int r = 0; r < 4; ++r) {
        Vector4 row = getRow(r);
        std::snprintf(buf, sizeof buf, "%.5f\t%.5f\t%.5f\t%.5f\n", static_cast<double>(row.x),
                      static_cast<double>(row.y), static_cast<double>(row.z), static_cast<double>(row.w));
        out += buf;
    }
    return out;
}

// Gives the same transform as translate(pos) * rotate(q) * scale(s): a point is scaled, then
// rotated, then moved. With no rotation, scale 2 and position (1, 0, 0), the point (1, 0, 0) lands
// on (3, 0, 0).
Matrix4x4 Matrix4x4::trs(const Vector3& pos, const Quaternion& q, const Vector3& s) {
    Matrix4x4 r = rotate(q);
    Matrix4x4 m;
    // Scaling whole columns applies the scale before the rotation; scaling rows would apply it
    // afterwards.
    m.m00 = r.m00 * s.x;
    m.m10 = r.m10 * s.x;
    m.m20 = r.m20 * s.x;
    m.m01 = r.m01 * s.y;
    m.m11 = r.m11 * s.y;
    m.m21 = r.m21 * s.y;
    m.m02 = r.m02 * s.z;
    m.m12 = r.m12 * s.z;
    m.m22 = r.m22 * s.z;
    m.m03 = pos.x;
    m.m13 = pos.y;
    m.m23 = pos.z;
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::translate(const Vector3& v) {
    // Starting from identity leaves the axes and the bottom row as they should be, so only the
    // last column changes.
    Matrix4x4 m = identity;
    m.m03 = v.x;
    m.m13 = v.y;
    m.m23 = v.z;
    return m;
}

// Expects a unit quaternion and does not normalise, so other lengths distort the result. q and -q
// give the same matrix, as each term multiplies two components. A quarter turn about z has z and w
// near 0.7071, so zz and wz are 1, m00 is 0 and m10 is 1: the x axis turns to y.
Matrix4x4 Matrix4x4::rotate(const Quaternion& q) {
    float x = q.x * 2.0f, y = q.y * 2.0f, z = q.z * 2.0f;
    float xx = q.x * x, yy = q.y * y, zz = q.z * z;
    float xy = q.x * y, xz = q.x * z, yz = q.y * z;
    float wx = q.w * x, wy = q.w * y, wz = q.w * z;
    Matrix4x4 m;
    m.m00 = 1.0f - (yy + zz);
    m.m10 = xy + wz;
    m.m20 = xz - wy;
    m.m01 = xy - wz;
    m.m11 = 1.0f - (xx + zz);
    m.m21 = yz + wx;
    m.m02 = xz + wy;
    m.m12 = yz - wx;
    m.m22 = 1.0f - (xx + yy);
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::scale(const Vector3& v) {
    // Only the diagonal is written, so the code relies on a default matrix being all zeros.
    Matrix4x4 m;
    m.m00 = v.x;
    m.m11 = v.y;
    m.m22 = v.z;
    m.m33 = 1.0f;
    return m;
}

// Symmetric projection with the camera looking along -z and depth mapped to -1..1. fovDeg is the
// full vertical angle, hence the half in the tangent. aspect must not be zero and zNear must
// differ from zFar.
Matrix4x4 Matrix4x4::perspective(float fovDeg, float aspect, float zNear, float zFar) {
    float cotangent = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
    float depth = zNear - zFar;
    Matrix4x4 m;
    m.m00 = cotangent / aspect;
    m.m11 = cotangent;
    m.m22 = (zFar + zNear) / depth;
    // With planes at 1 and 3, m22 is -2 and m23 is -3: z -1 gives -1 / 1 = -1, and z -3 gives 3 /
    // 3 = 1.
    m.m23 = 2.0f * zFar * zNear / depth;
    // Makes the output w equal to -z, so the later division shrinks distant points. m33 has to
    // stay 0 for this.
    m.m32 = -1.0f;
    return m;
}

// Maps the box linearly to -1..1 with w left at 1, so size does not depend on distance. For left 0
// and right 800, m00 is 0.0025 and m03 is -1, which sends 0 to -1 and 800 to 1. Opposite bounds
// must differ.
Matrix4x4 Matrix4x4::ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 m;
    m.m00 = 2.0f / (right - left);
    m.m11 = 2.0f / (top - bottom);
    m.m22 = -2.0f / (zFar - zNear);
    m.m03 = -(right + left) / (right - left);
    m.m13 = -(top + bottom) / (top - bottom);
    m.m23 = -(zFar + zNear) / (zFar - zNear);
    m.m33 = 1.0f;
    return m;
}

// Like perspective, but the window edges are given at the near plane and may be off centre. m02
// and m12 carry that offset and vanish when the edges are symmetric.
Matrix4x4 Matrix4x4::frustum(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 m;
    m.m00 = 2.0f * zNear / (right - left);
    m.m02 = (right + left) / (right - left);
    m.m11 = 2.0f * zNear / (top - bottom);
    m.m12 = (top + bottom) / (top - bottom);
    m.m22 = -(zFar + zNear) / (zFar - zNear);
    m.m23 = -2.0f * zFar * zNear / (zFar - zNear);
    m.m32 = -1.0f;
    return m;
}

// Places an object at from, turned towards to. This is no view matrix, which would bring from to
// the origin.
Matrix4x4 Matrix4x4::lookAt(const Vector3& from, const Vector3& to, const Vector3& up) {
    return trs(from, Quaternion::lookRotation(to - from, up), Vector3::one);
}

// Rows of a are combined with columns of b, so order matters: (a * b) * v equals a * (b * v) apart
// from rounding. The result is built in its own matrix, so the operands stay intact.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    r.m00 = a.m00 * b.m00 + a.m01 * b.m10 + a.m02 * b.m20 + a.m03 * b.m30;
    r.m01 = a.m00 * b.m01 + a.m01 * b.m11 + a.m02 * b.m21 + a.m03 * b.m31;
    r.m02 = a.m00 * b.m02 + a.m01 * b.m12 + a.m02 * b.m22 + a.m03 * b.m32;
    r.m03 = a.m00 * b.m03 + a.m01 * b.m13 + a.m02 * b.m23 + a.m03 * b.m33;
    r.m10 = a.m10 * b.m00 + a.m11 * b.m10 + a.m12 * b.m20 + a.m13 * b.m30;
    r.m11 = a.m10 * b.m01 + a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31;
    r.m12 = a.m10 * b.m02 + a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32;
    r.m13 = a.m10 * b.m03 + a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33;
    r.m20 = a.m20 * b.m00 + a.m21 * b.m10 + a.m22 * b.m20 + a.m23 * b.m30;
    r.m21 = a.m20 * b.m01 + a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31;
    r.m22 = a.m20 * b.m02 + a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32;
    r.m23 = a.m20 * b.m03 + a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33;
    r.m30 = a.m30 * b.m00 + a.m31 * b.m10 + a.m32 * b.m20 + a.m33 * b.m30;
    r.m31 = a.m30 * b.m01 + a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31;
    r.m32 = a.m30 * b.m02 + a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32;
    r.m33 = a.m30 * b.m03 + a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33;
    return r;
}

// Uses w as given and does not divide by the resulting w. With w 1 translation applies, with w 0
// it drops out.
Vector4 operator*(const Matrix4x4& m, const Vector4& v) {
    return {m.m00 * v.x + m.m01 * v.y + m.m02 * v.z + m.m03 * v.w,
            m.m10 * v.x + m.m11 * v.y + m.m12 * v.z + m.m13 * v.w,
            m.m20 * v.x + m.m21 * v.y + m.m22 * v.z + m.m23 * v.w,
            m.m30 * v.x + m.m31 * v.y + m.m32 * v.z + m.m33 * v.w};
}

// Exact comparison without tolerance; a matrix that contains NaN is not even equal to itself.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 16; ++i)
        if (a.*kElements[i] != b.*kElements[i]) return false;
    return true;
}

}  // namespace qelt
