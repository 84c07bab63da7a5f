/*
 * Defines a three-float vector with value-style operators, named directions and conversions to and
 * from Vector2. Per-axis arithmetic is inline, while the functions that need square roots,
 * trigonometry or formatting are only declared. Equality is approximate, so two vectors that
 * compare equal may still differ slightly. The constants are defined after the struct, and the
 * Vector2 to Vector3 conversion gets its body here too, so code that widens a Vector2 needs this
 * header.
 */
#pragma once

#include <string>

#include "engine/math/Vector2.h"

namespace qelt {

// Left-handed: x right, y up, z forward.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Length at which a vector stops having a usable direction in normalized() and slerp();
    // squared, it is also the limit for equality.
    static constexpr float kEpsilon = 1e-5f;
    // Compared with a squared cross product length in slerp() and with a product of two lengths in
    // angle().
    static constexpr float kEpsilonNormalSqrt = 1e-15f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}

    static const Vector3 zero;
    static const Vector3 one;
    static const Vector3 up;
    static const Vector3 down;
    static const Vector3 left;
    static const Vector3 right;
    static const Vector3 forward;
    static const Vector3 back;
    static const Vector3 positiveInfinity;
    static const Vector3 negativeInfinity;

    // Throws std::out_of_range for an index outside 0..2.
    float& operator[](int i);
    float operator[](int i) const;

    void set(float newX, float newY, float newZ) {
        x = newX;
        y = newY;
        z = newZ;
    }
    float magnitude() const;
    // Skips the square root; moveTowards() and clampMagnitude() compare squares for this reason.
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 normalized() const;
    void normalize();
    std::string toString() const;
    std::string toString(int decimals) const;

    // Zero for perpendicular vectors and negative past 90 degrees; for unit vectors it is the
    // cosine of the angle.
    static float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Perpendicular to both inputs, and the order matters: cross(right, up) is forward, cross(up,
    // right) is back.
    static Vector3 cross(const Vector3& a, const Vector3& b);
    static float magnitude(const Vector3& v);
    static float sqrMagnitude(const Vector3& v) { return v.sqrMagnitude(); }
    static Vector3 normalize(const Vector3& v);
    static float distance(const Vector3& a, const Vector3& b);
    // Holds t to 0..1, whereas lerpUnclamped() extrapolates: t = 2 between 0 and 10 gives 20.
    static Vector3 lerp(const Vector3& a, const Vector3& b, float t);
    static Vector3 lerpUnclamped(const Vector3& a, const Vector3& b, float t);
    static Vector3 slerp(const Vector3& a, const Vector3& b, float t);
    static Vector3 moveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta);
    static Vector3 scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 project(const Vector3& v, const Vector3& onNormal);
    // A normal too short to use leaves v as it is, while project() returns zero for it.
    static Vector3 projectOnPlane(const Vector3& v, const Vector3& planeNormal);
    static Vector3 reflect(const Vector3& inDirection, const Vector3& inNormal);
    // Unsigned angle in degrees, 0..180.
    static float angle(const Vector3& from, const Vector3& to);
    // Angle in degrees, negative when the turn from `from` to `to` is clockwise seen along `axis`.
    static float signedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
    static Vector3 clampMagnitude(const Vector3& v, float maxLength);
    static Vector3 min(const Vector3& a, const Vector3& b);
    static Vector3 max(const Vector3& a, const Vector3& b);

    // Drops z, so converting back gives z = 0.
    constexpr operator Vector2() const { return {x, y}; }

    Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float d) {
        x *= d;
        y *= d;
        z *= d;
        return *this;
    }
    // d must be nonzero for a finite result; normalized() tests the length before it divides.
    Vector3& operator/=(float d) {
        x /= d;
        y /= d;
        z /= d;
        return *this;
    }
};

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3 operator-(const Vector3& a) {
    return {-a.x, -a.y, -a.z};
}
constexpr Vector3 operator*(const Vector3& a, float d) {
    return {a.x * d, a.y * d, a.z * d};
}
constexpr Vector3 operator*(float d, const Vector3& a) {
    return {a.x * d, a.y * d, a.z * d};
}
constexpr Vector3 operator/(const Vector3& a, float d) {
    return {a.x / d, a.y / d, a.z / d};
}
// Approximate: squared length of the difference below 1e-5 squared.
bool operator==(const Vector3& a, const Vector3& b);
// Built on the approximate ==, so the two operators cannot disagree.
inline bool operator!=(const Vector3& a, const Vector3& b) {
    return !(a == b);
}

inline constexpr Vector3 Vector3::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::down{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::left{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::right{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::forward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::back{0.0f, 0.0f, -1.0f};
// The compiler builtin is a constant expression and needs no cmath include.
inline constexpr Vector3 Vector3::positiveInfinity{__builtin_huge_valf(), __builtin_huge_valf(),
                                                   __builtin_huge_valf()};
inline constexpr Vector3 Vector3::negativeInfinity{-__builtin_huge_valf(), -__builtin_huge_valf(),
                                                   -__builtin_huge_valf()};

// Defined here because the body needs the complete Vector3; a Vector2 lands on the z = 0 plane.
constexpr Vector2::operator Vector3() const {
    return {x, y, 0.0f};
}

}  // namespace qelt
