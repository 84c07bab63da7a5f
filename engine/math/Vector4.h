/*
 * Defines a four-float vector whose operators, dot product and length treat the four components
 * alike. It converts implicitly in both directions with Vector2 and Vector3: widening fills the
 * added components with 0, and narrowing drops the extra ones. Arithmetic is inline, while
 * normalizing, interpolation, projection and the approximate equality are only declared here. The
 * shared constants are declared inside the struct and defined at the end, once the type is
 * complete.
 */
#pragma once

#include <string>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    // Shortest length that normalized() refuses to scale up; its square is the limit used by ==.
    static constexpr float kEpsilon = 1e-5f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
    constexpr Vector4(float x_, float y_) : x(x_), y(y_), z(0.0f), w(0.0f) {}
    // A 3-vector widens with w = 0, as the engine's implicit conversion does.
    constexpr Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
    // Implicit like the Vector3 form, so a Vector2 can be passed where a const Vector4 reference
    // is expected.
    constexpr Vector4(const Vector2& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}

    static const Vector4 zero;
    static const Vector4 one;
    static const Vector4 positiveInfinity;
    static const Vector4 negativeInfinity;

    // Throws std::out_of_range for an index outside 0..3.
    float& operator[](int i);
    float operator[](int i) const;

    void set(float newX, float newY, float newZ, float newW) {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
    }
    float magnitude() const;
    // w counts like the other axes: (1, 1, 1, 1) gives 4.
    float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    Vector4 normalized() const;
    void normalize();
    std::string toString() const;
    std::string toString(int decimals) const;

    // For two widened Vector3 values the w term is 0, so this equals Vector3::dot().
    static float dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static float distance(const Vector4& a, const Vector4& b);
    // Holds t to 0..1; call lerpUnclamped() to go past either end.
    static Vector4 lerp(const Vector4& a, const Vector4& b, float t);
    static Vector4 lerpUnclamped(const Vector4& a, const Vector4& b, float t);
    // Stops at target when the step reaches it; a negative step moves away instead.
    static Vector4 moveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta);
    static Vector4 scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    // The part of a that lies along b, or zero when b is too short to give a direction.
    static Vector4 project(const Vector4& a, const Vector4& b);
    static Vector4 min(const Vector4& a, const Vector4& b);
    static Vector4 max(const Vector4& a, const Vector4& b);

    // Discards w without dividing by it, so (2, 4, 6, 2) becomes (2, 4, 6).
    constexpr operator Vector3() const { return {x, y, z}; }
    constexpr operator Vector2() const { return {x, y}; }

    Vector4& operator+=(const Vector4& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    Vector4& operator-=(const Vector4& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    Vector4& operator*=(float d) {
        x *= d;
        y *= d;
        z *= d;
        w *= d;
        return *this;
    }
    // Divides w as well, which normalizing relies on in the free operator too; a finite result
    // needs a nonzero d.
    Vector4& operator/=(float d) {
        x /= d;
        y /= d;
        z /= d;
        w /= d;
        return *this;
    }
};

constexpr Vector4 operator+(const Vector4& a, const Vector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Vector4 operator-(const Vector4& a, const Vector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr Vector4 operator-(const Vector4& a) {
    return {-a.x, -a.y, -a.z, -a.w};
}
constexpr Vector4 operator*(const Vector4& a, float d) {
    return {a.x * d, a.y * d, a.z * d, a.w * d};
}
constexpr Vector4 operator*(float d, const Vector4& a) {
    return {a.x * d, a.y * d, a.z * d, a.w * d};
}
constexpr Vector4 operator/(const Vector4& a, float d) {
    return {a.x / d, a.y / d, a.z / d, a.w / d};
}
// Approximate: squared length of the difference below 1e-5 squared.
bool operator==(const Vector4& a, const Vector4& b);
// Negates the approximate ==, so tiny differences do not count as unequal.
inline bool operator!=(const Vector4& a, const Vector4& b) {
    return !(a == b);
}

inline constexpr Vector4 Vector4::zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 Vector4::one{1.0f, 1.0f, 1.0f, 1.0f};
// Built from a compiler builtin so that the value can be constexpr.
inline constexpr Vector4 Vector4::positiveInfinity{__builtin_huge_valf(), __builtin_huge_valf(),
                                                   __builtin_huge_valf(), __builtin_huge_valf()};
inline constexpr Vector4 Vector4::negativeInfinity{-__builtin_huge_valf(), -__builtin_huge_valf(),
                                                   -__builtin_huge_valf(), -__builtin_huge_valf()};

}  // namespace qelt
