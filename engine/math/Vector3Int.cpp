/*
 * Supplies the out-of-line half of the integer 3D vector: checked indexing, length, per-axis
 * limits, text and rounding from Vector3, with distance() built on the magnitude() of a
 * difference.
 */
#include "engine/math/Vector3Int.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace qelt {

int& Vector3Int::operator[](int i) {
    switch (i) {
        case 0:
            return x;
        case 1:
            return y;
        case 2:
            return z;
        default:
            throw std::out_of_range("Invalid Vector3Int index!");
    }
}

int Vector3Int::operator[](int i) const {
    // The cast only borrows the checked switch; nothing is written through it.
    return const_cast<Vector3Int&>(*this)[i];
}

float Vector3Int::magnitude() const {
    // Widening before the multiplication keeps the squares out of int range limits; only the final
    // root is narrowed to float.
    return static_cast<float>(
        std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z));
}

void Vector3Int::clamp(const Vector3Int& lo, const Vector3Int& hi) {
    // The std:: prefix is needed, as a bare min would find the struct's own member.
    x = std::min(std::max(x, lo.x), hi.x);
    y = std::min(std::max(y, lo.y), hi.y);
    z = std::min(std::max(z, lo.z), hi.z);
}

std::string Vector3Int::toString() const {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
}

float Vector3Int::distance(const Vector3Int& a, const Vector3Int& b) {
    return (a - b).magnitude();
}

Vector3Int Vector3Int::min(const Vector3Int& a, const Vector3Int& b) {
    // Axes are picked separately, so (1, 5, 0) and (3, 2, 0) give (1, 2, 0), which is neither
    // input.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

Vector3Int Vector3Int::max(const Vector3Int& a, const Vector3Int& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

Vector3Int Vector3Int::floorToInt(const Vector3& v) {
    return {Mathf::floorToInt(v.x), Mathf::floorToInt(v.y), Mathf::floorToInt(v.z)};
}

Vector3Int Vector3Int::ceilToInt(const Vector3& v) {
    return {Mathf::ceilToInt(v.x), Mathf::ceilToInt(v.y), Mathf::ceilToInt(v.z)};
}

Vector3Int Vector3Int::roundToInt(const Vector3& v) {
    // How a half rounds is left to Mathf::roundToInt.
    return {Mathf::roundToInt(v.x), Mathf::roundToInt(v.y), Mathf::roundToInt(v.z)};
}

}  // namespace qelt
