/*
 * Implements length, interpolation, projection and text output for the float 4D vector, with w
 * treated as an ordinary fourth axis. Lengths start from the inline sqrMagnitude(), and
 * normalized(), distance() and moveTowards() build on it. Zero lengths are caught before the
 * divisions.
 */
#include "engine/math/Vector4.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace qelt {

float& Vector4::operator[](int i) {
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

float Vector4::operator[](int i) const {
    return const_cast<Vector4&>(*this)[i];
}

float Vector4::magnitude() const {
    return std::sqrt(sqrMagnitude());
}

Vector4 Vector4::normalized() const {
    float mag = magnitude();
    // At a length of 1e-5 or less the result is zero, so callers cannot assume unit length.
    if (mag > kEpsilon) return *this / mag;
    return zero;
}

void Vector4::normalize() {
    *this = normalized();
}

std::string Vector4::toString() const {
    return toString(1);
}

std::string Vector4::toString(int decimals) const {
    char buf[200];
    // snprintf bounds the write to the buffer; at one decimal even four of the largest finite
    // floats take only 176 characters.
    std::snprintf(buf, sizeof buf, "(%.*f, %.*f, %.*f, %.*f)", decimals, static_cast<double>(x), decimals,
                  static_cast<double>(y), decimals, static_cast<double>(z), decimals, static_cast<double>(w));
    return buf;
}

float Vector4::distance(const Vector4& a, const Vector4& b) {
    return (a - b).magnitude();
}

Vector4 Vector4::lerp(const Vector4& a, const Vector4& b, float t) {
    return lerpUnclamped(a, b, Mathf::clamp01(t));
}

Vector4 Vector4::lerpUnclamped(const Vector4& a, const Vector4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

Vector4 Vector4::moveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta) {
    Vector4 to = target - current;
    float sqDist = to.sqrMagnitude();
    // Returning target itself prevents overshoot and the 0 / 0 that equal points would cause.
    if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta))
        return target;
    // From zero towards (0, 0, 0, 10) a step of 4 gives w = 4.
    return current + to / std::sqrt(sqDist) * maxDistanceDelta;
}

Vector4 Vector4::project(const Vector4& a, const Vector4& b) {
    float sqrMag = dot(b, b);
    if (sqrMag < Mathf::Epsilon) return zero;
    // Projecting (2, 3, 0, 0) onto (4, 0, 0, 0) scales b by 8 / 16, giving (2, 0, 0, 0).
    return b * (dot(a, b) / sqrMag);
}

Vector4 Vector4::min(const Vector4& a, const Vector4& b) {
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), std::fmin(a.w, b.w)};
}

Vector4 Vector4::max(const Vector4& a, const Vector4& b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), std::fmax(a.w, b.w)};
}

bool operator==(const Vector4& a, const Vector4& b) {
    // Not transitive: for x values 0, 0.000008 and 0.000016 the neighbours are equal but the two
    // ends are not.
    return (a - b).sqrMagnitude() < Vector4::kEpsilon * Vector4::kEpsilon;
}

}  // namespace qelt
