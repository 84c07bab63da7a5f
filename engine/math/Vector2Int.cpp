/*
 * Carries out the integer 2D vector operations that need the standard library or Mathf, with each
 * axis handled on its own except where a length is taken.
 */
#include "engine/math/Vector2Int.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace qelt {

int& Vector2Int::operator[](int i) {
    switch (i) {
        case 0:
            return x;
        case 1:
            return y;
        default:
            throw std::out_of_range("Invalid Vector2Int index!");
    }
}

int Vector2Int::operator[](int i) const {
    // Reuses the bounds check of the mutable overload; only a copy of the int leaves this
    // function.
    return const_cast<Vector2Int&>(*this)[i];
}

float Vector2Int::magnitude() const {
    // Squares in double because 46341 * 46341 already exceeds a 32-bit int.
    return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

void Vector2Int::clamp(const Vector2Int& lo, const Vector2Int& hi) {
    // The upper bound is applied last, so it wins if the bounds cross: x = 4 with lo 5 and hi 3
    // gives 3.
    x = std::min(std::max(x, lo.x), hi.x);
    y = std::min(std::max(y, lo.y), hi.y);
}

std::string Vector2Int::toString() const {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

float Vector2Int::distance(const Vector2Int& a, const Vector2Int& b) {
    return (a - b).magnitude();
}
Vector2Int Vector2Int::min(const Vector2Int& a, const Vector2Int& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y)};
}
Vector2Int Vector2Int::max(const Vector2Int& a, const Vector2Int& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}
Vector2Int Vector2Int::floorToInt(const Vector2& v) {
    return {Mathf::floorToInt(v.x), Mathf::floorToInt(v.y)};
}
Vector2Int Vector2Int::ceilToInt(const Vector2& v) {
    return {Mathf::ceilToInt(v.x), Mathf::ceilToInt(v.y)};
}
Vector2Int Vector2Int::roundToInt(const Vector2& v) {
    return {Mathf::roundToInt(v.x), Mathf::roundToInt(v.y)};
}

}  // namespace qelt
