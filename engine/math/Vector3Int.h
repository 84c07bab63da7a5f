/*
 * Gives three-axis integer coordinates exact arithmetic and exact equality, unlike the approximate
 * == of Vector3. The free operators return new values and are constexpr, while the compound
 * assignments change the left side and return it for chaining. A Vector3Int becomes a Vector3
 * implicitly; the opposite direction goes through a named rounding function, because fractions
 * have to be dropped one way or another.
 */
#pragma once

#include <string>

#include "engine/math/Vector3.h"

namespace qelt {

struct Vector3Int {
    int x = 0;
    int y = 0;
    int z = 0;

    constexpr Vector3Int() = default;
    constexpr Vector3Int(int x_, int y_, int z_) : x(x_), y(y_), z(z_) {}
    // Places a 2D coordinate on the z = 0 plane.
    constexpr Vector3Int(int x_, int y_) : x(x_), y(y_), z(0) {}

    // Defined after the struct, where Vector3Int is a complete type.
    static const Vector3Int zero;
    static const Vector3Int one;
    static const Vector3Int up;
    static const Vector3Int down;
    static const Vector3Int left;
    static const Vector3Int right;
    static const Vector3Int forward;
    static const Vector3Int back;

    // Throws std::out_of_range for an index outside 0..2.
    int& operator[](int i);
    int operator[](int i) const;

    void set(int newX, int newY, int newZ) {
        x = newX;
        y = newY;
        z = newZ;
    }
    float magnitude() const;
    // Runs in int, so the sum must fit: with three equal axes that holds up to 26754.
    int sqrMagnitude() const { return x * x + y * y + z * z; }
    void clamp(const Vector3Int& min, const Vector3Int& max);
    // "(1, 2, 3)"
    std::string toString() const;

    static float distance(const Vector3Int& a, const Vector3Int& b);
    static Vector3Int min(const Vector3Int& a, const Vector3Int& b);
    static Vector3Int max(const Vector3Int& a, const Vector3Int& b);
    static Vector3Int scale(const Vector3Int& a, const Vector3Int& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static Vector3Int floorToInt(const Vector3& v);
    static Vector3Int ceilToInt(const Vector3& v);
    static Vector3Int roundToInt(const Vector3& v);

    // Lets a Vector3Int meet a Vector3 in mixed expressions such as ==, which then compares
    // approximately. Values beyond 16777216 may be rounded.
    constexpr operator Vector3() const {
        return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    }

    Vector3Int& operator+=(const Vector3Int& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3Int& operator-=(const Vector3Int& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3Int& operator*=(int d) {
        x *= d;
        y *= d;
        z *= d;
        return *this;
    }
};

constexpr Vector3Int operator+(const Vector3Int& a, const Vector3Int& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3Int operator-(const Vector3Int& a, const Vector3Int& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3Int operator-(const Vector3Int& a) {
    return {-a.x, -a.y, -a.z};
}
// Per-axis product, the same as scale(); Vector3 has no such operator and offers only scale().
constexpr Vector3Int operator*(const Vector3Int& a, const Vector3Int& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
constexpr Vector3Int operator*(const Vector3Int& a, int d) {
    return {a.x * d, a.y * d, a.z * d};
}
constexpr Vector3Int operator*(int d, const Vector3Int& a) {
    return {a.x * d, a.y * d, a.z * d};
}
// Each axis truncates toward zero, so (-3, 3, 5) / 2 is (-1, 1, 2); d must not be 0.
constexpr Vector3Int operator/(const Vector3Int& a, int d) {
    return {a.x / d, a.y / d, a.z / d};
}
constexpr bool operator==(const Vector3Int& a, const Vector3Int& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
constexpr bool operator!=(const Vector3Int& a, const Vector3Int& b) {
    return !(a == b);
}

// These match the Vector3 constants of the same names, so converting one gives the float version.
inline constexpr Vector3Int Vector3Int::zero{0, 0, 0};
inline constexpr Vector3Int Vector3Int::one{1, 1, 1};
inline constexpr Vector3Int Vector3Int::up{0, 1, 0};
inline constexpr Vector3Int Vector3Int::down{0, -1, 0};
inline constexpr Vector3Int Vector3Int::left{-1, 0, 0};
inline constexpr Vector3Int Vector3Int::right{1, 0, 0};
inline constexpr Vector3Int Vector3Int::forward{0, 0, 1};
inline constexpr Vector3Int Vector3Int::back{0, 0, -1};

}  // namespace qelt
