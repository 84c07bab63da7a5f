/*
 * Implements the 2D vector operations that need square roots, trigonometry, formatting or
 * tolerance checks. Lengths below small thresholds get fixed results instead of unstable
 * divisions, and lerp limits t before handing over to lerpUnclamped.
 */
#include "engine/math/Vector2.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace qelt {

float& Vector2::operator[](int i) {
    switch (i) {
        case 0:
            return x;
        case 1:
            return y;
        default:
            throw std::out_of_range("Invalid Vector2 index!");
    }
}

float Vector2::operator[](int i) const {
    return const_cast<Vector2&>(*this)[i];
}

float Vector2::magnitude() const {
    return std::sqrt(x * x + y * y);
}

Vector2 Vector2::normalized() const {
    float mag = magnitude();
    // Vectors no longer than 1e-5 become zero, so callers cannot count on a unit result.
    if (mag > kEpsilon) return *this / mag;
    return zero;
}

void Vector2::normalize() {
    *this = normalized();
}

std::string Vector2::toString() const {
    return toString(1);
}

std::string Vector2::toString(int decimals) const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.*f, %.*f)", decimals, static_cast<double>(x), decimals,
                  static_cast<double>(y));
    return buf;
}

float Vector2::distance(const Vector2& a, const Vector2& b) {
    return (a - b).magnitude();
}

Vector2 Vector2::lerp(const Vector2& a, const Vector2& b, float t) {
    return lerpUnclamped(a, b, Mathf::clamp01(t));
}

Vector2 Vector2::lerpUnclamped(const Vector2& a, const Vector2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Vector2 Vector2::moveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
    Vector2 to = target - current;
    float sqDist = to.sqrMagnitude();
    // Comparing squares avoids the root; the zero test also protects the division below.
    if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta))
        return target;
    float dist = std::sqrt(sqDist);
    // From (0, 0) towards (3, 4) with a step of 2, dist is 5 and the result (1.2, 1.6). A negative
    // step moves away from the target.
    return current + to / dist * maxDistanceDelta;
}

Vector2 Vector2::reflect(const Vector2& inDirection, const Vector2& inNormal) {
    // Expects a unit normal: (1, -1) on normal (0, 1) gives factor 2 and result (1, 1).
    float factor = -2.0f * dot(inNormal, inDirection);
    return {factor * inNormal.x + inDirection.x, factor * inNormal.y + inDirection.y};
}

float Vector2::angle(const Vector2& from, const Vector2& to) {
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kEpsilonNormalSqrt) return 0.0f;
    // Rounding can push the cosine slightly past 1, where acos returns NaN.
    float d = Mathf::clamp(dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}

float Vector2::signedAngle(const Vector2& from, const Vector2& to) {
    // The 2D cross product supplies the sign: from (1, 0) to (0, 1) it is 1, giving +90.
    return angle(from, to) * Mathf::sign(from.x * to.y - from.y * to.x);
}

Vector2 Vector2::clampMagnitude(const Vector2& v, float maxLength) {
    if (v.sqrMagnitude() > maxLength * maxLength) return v.normalized() * maxLength;
    return v;
}

Vector2 Vector2::min(const Vector2& a, const Vector2& b) {
    // fmin returns the other operand when one is NaN.
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y)};
}
Vector2 Vector2::max(const Vector2& a, const Vector2& b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
}

bool operator==(const Vector2& a, const Vector2& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return dx * dx + dy * dy < Vector2::kEpsilon * Vector2::kEpsilon;
}

}  // namespace qelt
