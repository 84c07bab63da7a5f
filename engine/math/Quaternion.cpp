/*
 * Implements rotation maths on quaternions: conversion to and from Euler angles, angle and axis,
 * and direction vectors, plus interpolation and composition. Builders produce half-angle
 * components or go through a rotation basis, and most results pass through normalize, which falls
 * back to identity for near-zero input. The clamped interpolators limit t and forward to the
 * unclamped ones, and rotateTowards turns an angle limit into such a t. Angles are degrees at the
 * interface and radians inside.
 */
#include "engine/math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace qelt {

namespace {

// Quaternion from an orthonormal basis given as the columns of a rotation matrix.
Quaternion fromBasis(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    float m00 = c0.x, m10 = c0.y, m20 = c0.z;
    float m01 = c1.x, m11 = c1.y, m21 = c1.z;
    float m02 = c2.x, m12 = c2.y, m22 = c2.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by four times one component, chosen so that the divisor stays well away
    // from zero. Here s = 4w: the identity basis has trace 3, so s = 4 and w = 1.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        // Here s = 4x. A half turn about x has diagonal (1, -1, -1) and trace -1, giving s = 4, x
        // = 1 and w = 0, where dividing by w would fail.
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

float wrapDegrees(float deg) {
    // fmod keeps the sign of its first argument, so -30 stays -30 and needs the added turn to
    // become 330.
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    if (r >= 360.0f) r = 0.0f;  // -tiny + 360 rounds up to 360
    return r;
}

}  // namespace

float& Quaternion::operator[](int i) {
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
            throw std::out_of_range("Invalid Quaternion index!");
    }
}

float Quaternion::operator[](int i) const {
    // The cast only reuses the switch above; the element is read and returned by value, so the
    // const object is not modified.
    return const_cast<Quaternion&>(*this)[i];
}

Vector3 Quaternion::eulerAngles() const {
    // The matrix formulas below hold only for unit length, hence the normalised copy.
    Quaternion q = normalized();
    // Matrix elements of R = Ry * Rx * Rz used by the decomposition.
    float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    float m12 = 2.0f * (q.y * q.z - q.w * q.x);
    // m10 and m11 are cos(x)·sin(z) and cos(x)·cos(z), so this root is |cos(x)|. As it is not
    // negative, x lands in -90..90 before wrapping: a turn built from (100, 0, 0) reads back as
    // the equivalent (80, 180, 180).
    float cosX = std::sqrt(m10 * m10 + m11 * m11);
    float ex = std::atan2(-m12, cosX);
    float ey;
    float ez;
    if (cosX > 1e-4f) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Gimbal lock: Y and Z turn about the same axis, so Z is folded into Y.
        float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
        float m20 = 2.0f * (q.x * q.z - q.w * q.y);
        // With z taken as 0, m00 is cos(y) and m20 is -sin(y), which still determine y when m02
        // and m22 vanish.
        ey = std::atan2(-m20, m00);
        ez = 0.0f;
    }
    return {wrapDegrees(ex * Mathf::Rad2Deg), wrapDegrees(ey * Mathf::Rad2Deg),
            wrapDegrees(ez * Mathf::Rad2Deg)};
}

void Quaternion::setEulerAngles(const Vector3& e) {
    *this = euler(e);
}

Quaternion Quaternion::normalized() const {
    return normalize(*this);
}

void Quaternion::normalize() {
    *this = normalize(*this);
}

Quaternion Quaternion::normalize(const Quaternion& q) {
    float mag = std::sqrt(dot(q, q));
    // Too short to carry a direction, so identity replaces a division by almost nothing.
    if (mag < Mathf::Epsilon) return identity;
    return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

void Quaternion::toAngleAxis(float& angleDeg, Vector3& axis) const {
    Quaternion q = normalized();
    float cw = Mathf::clamp(q.w, -1.0f, 1.0f);
    // The angle spans 0..360 because the sign of w is kept: w = -0.5 gives 240 degrees, not 120
    // about the opposite axis.
    angleDeg = 2.0f * std::acos(cw) * Mathf::Rad2Deg;
    float s = std::sqrt(std::max(0.0f, 1.0f - cw * cw));
    // Near 0 or 360 degrees the vector part vanishes and no axis can be recovered, so a fixed one
    // is reported.
    if (s < 1e-6f) {
        axis = Vector3::right;
    } else {
        axis = {q.x / s, q.y / s, q.z / s};
    }
}

void Quaternion::setFromToRotation(const Vector3& from, const Vector3& to) {
    *this = fromToRotation(from, to);
}

void Quaternion::setLookRotation(const Vector3& forward, const Vector3& up) {
    *this = lookRotation(forward, up);
}

std::string Quaternion::toString() const {
    return toString(1);
}

std::string Quaternion::toString(int decimals) const {
    char buf[200];
    std::snprintf(buf, sizeof buf, "(%.*f, %.*f, %.*f, %.*f)", decimals, static_cast<double>(x), decimals,
                  static_cast<double>(y), decimals, static_cast<double>(z), decimals, static_cast<double>(w));
    return buf;
}

Quaternion Quaternion::euler(float xDeg, float yDeg, float zDeg) {
    float hx = xDeg * Mathf::Deg2Rad * 0.5f;
    float hy = yDeg * Mathf::Deg2Rad * 0.5f;
    float hz = zDeg * Mathf::Deg2Rad * 0.5f;
    Quaternion qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
    Quaternion qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
    Quaternion qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
    // The rightmost factor acts first, which gives the order Z, X, Y that eulerAngles decomposes.
    return qy * qx * qz;
}

Quaternion Quaternion::euler(const Vector3& e) {
    return euler(e.x, e.y, e.z);
}

Quaternion Quaternion::angleAxis(float angleDeg, const Vector3& axis) {
    float mag = axis.magnitude();
    if (mag < Vector3::kEpsilon) return identity;
    float h = angleDeg * Mathf::Deg2Rad * 0.5f;
    // Dividing by mag here normalises the axis in the same step: axis (0, 2, 0) at 90 degrees
    // gives y = 0.7071 and w = 0.7071.
    float s = std::sin(h) / mag;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

Quaternion Quaternion::lookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = forward.normalized();
    if (f == Vector3::zero) return identity;
    Vector3 r = Vector3::cross(up, f);
    // A zero up vector also ends here, since its cross product is zero too.
    if (r.sqrMagnitude() < 1e-12f) {
        // Up parallel to forward: the shortest turn from +z is the best defined answer.
        return fromToRotation(Vector3::forward, f);
    }
    r.normalize();
    // f and r are perpendicular unit vectors, so u is already unit length. It replaces the
    // caller's up, which need not be perpendicular to forward.
    Vector3 u = Vector3::cross(f, r);
    return fromBasis(r, u, f);
}

Quaternion Quaternion::fromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 a = from.normalized();
    Vector3 b = to.normalized();
    if (a == Vector3::zero || b == Vector3::zero) return identity;
    float d = Vector3::dot(a, b);
    if (d >= 1.0f - 1e-6f) return identity;
    // For opposite vectors both the cross product and 1 + d approach zero, so the general formula
    // has nothing to normalise. Any perpendicular axis serves for the half turn; the second cross
    // product covers a lying along Vector3::right.
    if (d <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::cross(Vector3::right, a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::cross(Vector3::up, a);
        return angleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::cross(a, b);
    // The cross product has length sin and the last term is 1 + cos, which is the half-angle
    // quaternion up to scale. At 90 degrees both are 1 and normalise to 0.7071, the sine and
    // cosine of 45 degrees.
    return normalize(Quaternion{c.x, c.y, c.z, 1.0f + d});
}

Quaternion Quaternion::inverse(const Quaternion& q) {
    float n = dot(q, q);
    if (n == 0.0f) return {-q.x, -q.y, -q.z, q.w};
    // Dividing by the squared length, not the length, makes this a true inverse for non-unit input
    // as well.
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t) {
    return slerpUnclamped(a, b, Mathf::clamp01(t));
}

Quaternion Quaternion::slerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    Quaternion qa = a.normalized();
    Quaternion qb = b.normalized();
    float d = dot(qa, qb);
    // q and -q are the same rotation; negating one end selects the shorter arc.
    if (d < 0.0f) {
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        d = -d;
    }
    // For nearly equal ends sinTheta gets close to zero, so a normalised straight blend replaces
    // the division below.
    if (d > 0.9995f) {
        return normalize({qa.x + (qb.x - qa.x) * t, qa.y + (qb.y - qa.y) * t, qa.z + (qb.z - qa.z) * t,
                          qa.w + (qb.w - qa.w) * t});
    }
    float theta = std::acos(std::min(d, 1.0f));
    float sinTheta = std::sin(theta);
    // The weights run from (1, 0) at t = 0 to (0, 1) at t = 1. With theta at 60 degrees and t =
    // 0.5, both are 0.577.
    float wa = std::sin((1.0f - t) * theta) / sinTheta;
    float wb = std::sin(t * theta) / sinTheta;
    return normalize(
        {qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb, qa.w * wa + qb.w * wb});
}

Quaternion Quaternion::lerp(const Quaternion& a, const Quaternion& b, float t) {
    return lerpUnclamped(a, b, Mathf::clamp01(t));
}

Quaternion Quaternion::lerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    // Take the short way round: b and -b are the same rotation.
    float s = dot(a, b) < 0.0f ? -1.0f : 1.0f;
    // A straight blend normalised at the end: cheaper than slerpUnclamped, but the turning speed
    // varies with t.
    float u = 1.0f - t;
    return normalize(
        {a.x * u + b.x * s * t, a.y * u + b.y * s * t, a.z * u + b.z * s * t, a.w * u + b.w * s * t});
}

Quaternion Quaternion::rotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float a = angle(from, to);
    // angle returns exactly 0 for nearly equal rotations, so this test also guards the division.
    if (a == 0.0f) return to;
    // With 90 degrees to go and a limit of 30, t is 1/3. Only the upper end is capped, so a
    // negative limit turns away from the target.
    return slerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / a));
}

float Quaternion::angle(const Quaternion& a, const Quaternion& b) {
    // The absolute value treats q and -q as equal and keeps the result within 180 degrees; the cap
    // keeps rounding from pushing acos out of its domain.
    float d = std::min(std::fabs(dot(a, b)), 1.0f);
    if (d > 1.0f - kEpsilon) return 0.0f;
    return std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expands q into its rotation matrix and applies it; q must have unit length, or the result is
// distorted.
Vector3 operator*(const Quaternion& q, const Vector3& p) {
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return {(1.0f - (yy + zz)) * p.x + (xy - wz) * p.y + (xz + wy) * p.z,
            (xy + wz) * p.x + (1.0f - (xx + zz)) * p.y + (yz - wx) * p.z,
            (xz - wy) * p.x + (yz + wx) * p.y + (1.0f - (xx + yy)) * p.z};
}

bool operator==(const Quaternion& a, const Quaternion& b) {
    return Quaternion::dot(a, b) > 1.0f - Quaternion::kEpsilon;
}

}  // namespace qelt
