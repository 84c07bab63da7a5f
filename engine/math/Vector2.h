/*
 * Defines a 2D float vector with its arithmetic, constants and conversion to Vector3. Simple
 * operations are inline here, while those needing maths functions are only declared. Compound
 * operators modify the vector in place; the free operators return new values.
 */
#pragma once

#include <string>

namespace qelt {

// A forward declaration is enough to declare the conversion operator below.
struct Vector3;

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    // Used both as the shortest length normalized() accepts and as the distance within which ==
    // holds. Such equality is not transitive: x values 0, 0.6e-5 and 1.2e-5 match pairwise in
    // sequence, but the first and last differ.
    static constexpr float kEpsilon = 1e-5f;
    // Compared in angle() with the product of two lengths, hence much smaller: two vectors of
    // length 1e-6 still have an angle although normalized() turns each into zero.
    static constexpr float kEpsilonNormalSqrt = 1e-15f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    // Only declared here, because Vector2 is still incomplete inside its own body; the values
    // follow below the struct.
    static const Vector2 zero;
    static const Vector2 one;
    static const Vector2 up;
    static const Vector2 down;
    static const Vector2 left;
    static const Vector2 right;

    // Throws std::out_of_range for an index other than 0 or 1.
    float& operator[](int i);
    float operator[](int i) const;

    void set(float newX, float newY) {
        x = newX;
        y = newY;
    }
    float magnitude() const;
    // Avoids the root, which is enough for comparing lengths as long as the other side is squared
    // too.
    float sqrMagnitude() const { return x * x + y * y; }
    Vector2 normalized() const;
    void normalize();
    std::string toString() const;
    // Same text form with a printf precision, e.g. toString(3) -> "(1.000, 2.000)".
    std::string toString(int decimals) const;

    static float dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float distance(const Vector2& a, const Vector2& b);
    static Vector2 lerp(const Vector2& a, const Vector2& b, float t);
    static Vector2 lerpUnclamped(const Vector2& a, const Vector2& b, float t);
    static Vector2 moveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta);
    static Vector2 scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    static Vector2 reflect(const Vector2& inDirection, const Vector2& inNormal);
    // A quarter turn counter-clockwise with y up, keeping the length: (1, 0) becomes (0, 1).
    static Vector2 perpendicular(const Vector2& v) { return {-v.y, v.x}; }
    static float angle(const Vector2& from, const Vector2& to);
    static float signedAngle(const Vector2& from, const Vector2& to);
    static Vector2 clampMagnitude(const Vector2& v, float maxLength);
    static Vector2 min(const Vector2& a, const Vector2& b);
    static Vector2 max(const Vector2& a, const Vector2& b);

    // Defined in Vector3.h, where the 3-vector is complete.
    constexpr operator Vector3() const;

    Vector2& operator+=(const Vector2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float d) {
        x *= d;
        y *= d;
        return *this;
    }
    // d is not checked; zero gives infinities or NaN under IEEE arithmetic.
    Vector2& operator/=(float d) {
        x /= d;
        y /= d;
        return *this;
    }
};

constexpr Vector2 operator+(const Vector2& a, const Vector2& b) {
    return {a.x + b.x, a.y + b.y};
}
constexpr Vector2 operator-(const Vector2& a, const Vector2& b) {
    return {a.x - b.x, a.y - b.y};
}
constexpr Vector2 operator-(const Vector2& a) {
    return {-a.x, -a.y};
}
// Component-wise, as the engine does for two 2-vectors.
constexpr Vector2 operator*(const Vector2& a, const Vector2& b) {
    return {a.x * b.x, a.y * b.y};
}
// Divides x by x and y by y, so both components of b must be non-zero for a finite result.
constexpr Vector2 operator/(const Vector2& a, const Vector2& b) {
    return {a.x / b.x, a.y / b.y};
}
constexpr Vector2 operator*(const Vector2& a, float d) {
    return {a.x * d, a.y * d};
}
constexpr Vector2 operator*(float d, const Vector2& a) {
    return {a.x * d, a.y * d};
}
constexpr Vector2 operator/(const Vector2& a, float d) {
    return {a.x / d, a.y / d};
}
// Approximate: squared length of the difference below 1e-5 squared.
bool operator==(const Vector2& a, const Vector2& b);
// Shares the tolerance of ==, so vectors closer than 1e-5 do not count as different.
inline bool operator!=(const Vector2& a, const Vector2& b) {
    return !(a == b);
}

// inline lets every source file that includes this header share one definition of each constant.
inline constexpr Vector2 Vector2::zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::one{1.0f, 1.0f};
inline constexpr Vector2 Vector2::up{0.0f, 1.0f};
inline constexpr Vector2 Vector2::down{0.0f, -1.0f};
inline constexpr Vector2 Vector2::left{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::right{1.0f, 0.0f};

}  // namespace qelt
