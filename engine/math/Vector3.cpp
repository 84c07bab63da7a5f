/*
 * Computes lengths, interpolation, projections and angles for the float 3D vector. The members
 * build on a few basics: magnitude() feeds normalized() and distance(), and lerpUnclamped() does
 * the work for lerp() and for slerp() when an input is tiny. Lengths are tested before they are
 * divided by, so a zero vector gives a chosen result instead of NaN.
 */
#include "engine/math/Vector3.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

namespace qelt {

float& Vector3::operator[](int i) {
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

float Vector3::operator[](int i) const {
    return const_cast<Vector3&>(*this)[i];
}

float Vector3::magnitude() const {
    return std::sqrt(x * x + y * y + z * z);
}

Vector3 Vector3::normalized() const {
    float mag = magnitude();
    // The cutoff of 1e-5 avoids dividing by a length near zero; (0, 3, 4) becomes (0, 0.6, 0.8).
    if (mag > kEpsilon) return *this / mag;
    return zero;
}

void Vector3::normalize() {
    *this = normalized();
}

std::string Vector3::toString() const {
    return toString(1);
}

std::string Vector3::toString(int decimals) const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "(%.*f, %.*f, %.*f)", decimals, static_cast<double>(x), decimals,
                  static_cast<double>(y), decimals, static_cast<double>(z));
    return buf;
}

Vector3 Vector3::cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3::magnitude(const Vector3& v) {
    return v.magnitude();
}
Vector3 Vector3::normalize(const Vector3& v) {
    return v.normalized();
}
float Vector3::distance(const Vector3& a, const Vector3& b) {
    return (a - b).magnitude();
}

Vector3 Vector3::lerp(const Vector3& a, const Vector3& b, float t) {
    return lerpUnclamped(a, b, Mathf::clamp01(t));
}

Vector3 Vector3::lerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector3 Vector3::slerp(const Vector3& a, const Vector3& b, float t) {
    t = Mathf::clamp01(t);
    float magA = a.magnitude();
    float magB = b.magnitude();
    // A near-zero vector has no usable direction to turn, so the blend is linear.
    if (magA < kEpsilon || magB < kEpsilon) return lerpUnclamped(a, b, t);
    Vector3 dirA = a / magA;
    Vector3 dirB = b / magB;
    // Rounding can push the dot product just past 1, where acos returns NaN.
    float d = Mathf::clamp(dot(dirA, dirB), -1.0f, 1.0f);
    float theta = std::acos(d) * t;
    Vector3 axis = cross(dirA, dirB);
    // A cross product this short means the directions are parallel or opposite, which the sign of
    // d tells apart.
    if (axis.sqrMagnitude() < kEpsilonNormalSqrt) {
        if (d > 0.0f) return dirA * (magA + (magB - magA) * t);
        // Opposite directions: any perpendicular axis is a valid great circle.
        axis = cross(dirA, std::fabs(dirA.x) < 0.9f ? right : up);
    }
    Vector3 dir = Quaternion::angleAxis(theta * Mathf::Rad2Deg, axis) * dirA;
    // Length is blended apart from direction: going from length 1 to 2 at t = 0.5 gives length
    // 1.5.
    return dir * (magA + (magB - magA) * t);
}

Vector3 Vector3::moveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    Vector3 to = target - current;
    float sqDist = to.sqrMagnitude();
    // Squaring would hide a negative step, so its sign is checked first; a negative step moves
    // away from the target.
    if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta))
        return target;
    float dist = std::sqrt(sqDist);
    // From the origin towards (3, 4, 0) a step of 2 gives (1.2, 1.6, 0).
    return current + to / dist * maxDistanceDelta;
}

Vector3 Vector3::project(const Vector3& v, const Vector3& onNormal) {
    float sqrMag = dot(onNormal, onNormal);
    if (sqrMag < Mathf::Epsilon) return zero;
    // Dividing by the squared length means onNormal need not be of unit length.
    return onNormal * (dot(v, onNormal) / sqrMag);
}

Vector3 Vector3::projectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    float sqrMag = dot(planeNormal, planeNormal);
    if (sqrMag < Mathf::Epsilon) return v;
    return v - planeNormal * (dot(v, planeNormal) / sqrMag);
}

Vector3 Vector3::reflect(const Vector3& inDirection, const Vector3& inNormal) {
    // Expects a unit normal: (1, -1, 0) off (0, 1, 0) gives (1, 1, 0).
    return inNormal * (-2.0f * dot(inNormal, inDirection)) + inDirection;
}

float Vector3::angle(const Vector3& from, const Vector3& to) {
    // One square root of the product yields the product of both lengths.
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kEpsilonNormalSqrt) return 0.0f;
    float d = Mathf::clamp(dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}

float Vector3::signedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    // Turning right to up gives 90 about forward, because their cross product is (0, 0, 1), and
    // -90 about back.
    return angle(from, to) * Mathf::sign(dot(axis, cross(from, to)));
}

Vector3 Vector3::clampMagnitude(const Vector3& v, float maxLength) {
    if (v.sqrMagnitude() > maxLength * maxLength) return v.normalized() * maxLength;
    return v;
}

Vector3 Vector3::min(const Vector3& a, const Vector3& b) {
    // If one operand is NaN, fmin returns the other.
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
}

Vector3 Vector3::max(const Vector3& a, const Vector3& b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
}

bool operator==(const Vector3& a, const Vector3& b) {
    return (a - b).sqrMagnitude() < Vector3::kEpsilon * Vector3::kEpsilon;
}

}  // namespace qelt
