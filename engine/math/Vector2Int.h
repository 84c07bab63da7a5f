/*
 * Holds a pair of ints with value-style arithmetic, exact comparison and a widening to the float
 * Vector2. Short operations are written inline, while indexing, length, clamping, text and
 * rounding are only declared here. The conversion to Vector2 is implicit; the way back goes
 * through floorToInt, ceilToInt or roundToInt, so the caller picks what happens to the fraction.
 */
#pragma once

#include <string>

#include "engine/math/Vector2.h"

namespace qelt {

struct Vector2Int {
    int x = 0;
    int y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int x_, int y_) : x(x_), y(y_) {}

    // Only declared here because the struct is still incomplete inside its own body; the constexpr
    // definitions follow it.
    static const Vector2Int zero;
    static const Vector2Int one;
    static const Vector2Int up;
    static const Vector2Int down;
    static const Vector2Int left;
    static const Vector2Int right;

    // Throws std::out_of_range for an index other than 0 or 1.
    int& operator[](int i);
    int operator[](int i) const;

    void set(int newX, int newY) {
        x = newX;
        y = newY;
    }
    float magnitude() const;
    // Summed in int, so the result must fit: up to 32767 on both axes at once. magnitude() works
    // in double instead.
    int sqrMagnitude() const { return x * x + y * y; }
    void clamp(const Vector2Int& min, const Vector2Int& max);
    // "(1, 2)"
    std::string toString() const;

    static float distance(const Vector2Int& a, const Vector2Int& b);
    static Vector2Int min(const Vector2Int& a, const Vector2Int& b);
    static Vector2Int max(const Vector2Int& a, const Vector2Int& b);
    static Vector2Int scale(const Vector2Int& a, const Vector2Int& b) { return {a.x * b.x, a.y * b.y}; }
    static Vector2Int floorToInt(const Vector2& v);
    static Vector2Int ceilToInt(const Vector2& v);
    static Vector2Int roundToInt(const Vector2& v);

    // A float holds each int exactly only up to 16777216; 16777217 becomes 16777216.
    constexpr operator Vector2() const { return {static_cast<float>(x), static_cast<float>(y)}; }

    Vector2Int& operator+=(const Vector2Int& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2Int& operator-=(const Vector2Int& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2Int& operator*=(int d) {
        x *= d;
        y *= d;
        return *this;
    }
};

constexpr Vector2Int operator+(const Vector2Int& a, const Vector2Int& b) {
    return {a.x + b.x, a.y + b.y};
}
constexpr Vector2Int operator-(const Vector2Int& a, const Vector2Int& b) {
    return {a.x - b.x, a.y - b.y};
}
constexpr Vector2Int operator-(const Vector2Int& a) {
    return {-a.x, -a.y};
}
// Multiplies axis by axis like scale() and is no dot product: (2, 3) * (4, 5) is (8, 15).
constexpr Vector2Int operator*(const Vector2Int& a, const Vector2Int& b) {
    return {a.x * b.x, a.y * b.y};
}
constexpr Vector2Int operator*(const Vector2Int& a, int d) {
    return {a.x * d, a.y * d};
}
constexpr Vector2Int operator*(int d, const Vector2Int& a) {
    return {a.x * d, a.y * d};
}
// Integer division truncating toward zero; dividing by zero is the caller's fault as with int.
constexpr Vector2Int operator/(const Vector2Int& a, int d) {
    // (-7, 7) / 2 gives (-3, 3).
    return {a.x / d, a.y / d};
}
constexpr bool operator==(const Vector2Int& a, const Vector2Int& b) {
    return a.x == b.x && a.y == b.y;
}
constexpr bool operator!=(const Vector2Int& a, const Vector2Int& b) {
    return !(a == b);
}

// Being inline, the constants can be defined in a header that several sources include.
inline constexpr Vector2Int Vector2Int::zero{0, 0};
inline constexpr Vector2Int Vector2Int::one{1, 1};
inline constexpr Vector2Int Vector2Int::up{0, 1};
inline constexpr Vector2Int Vector2Int::down{0, -1};
inline constexpr Vector2Int Vector2Int::left{-1, 0};
inline constexpr Vector2Int Vector2Int::right{1, 0};

}  // namespace qelt
