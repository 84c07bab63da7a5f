#pragma once

#include <string>

#include "engine/math/Vector3.h"

namespace qelt {

// Rotation as a unit quaternion. Euler angles are in degrees and applied Z first, then X, then Y.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    static constexpr float kEpsilon = 1e-6f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quaternion identity;

    // Throws std::out_of_range for an index outside 0..3.
    float& operator[](int i);
    float operator[](int i) const;

    void set(float newX, float newY, float newZ, float newW) {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
    }
    // Each angle in [0, 360).
    Vector3 eulerAngles() const;
    void setEulerAngles(const Vector3& euler);
    Quaternion normalized() const;
    void normalize();
    void toAngleAxis(float& angleDeg, Vector3& axis) const;
    void setFromToRotation(const Vector3& from, const Vector3& to);
    void setLookRotation(const Vector3& forward, const Vector3& up = Vector3::up);
    std::string toString() const;
    std::string toString(int decimals) const;

    static Quaternion euler(float xDeg, float yDeg, float zDeg);
    static Quaternion euler(const Vector3& euler);
    static Quaternion angleAxis(float angleDeg, const Vector3& axis);
    // Identity when forward is (near) zero.
    static Quaternion lookRotation(const Vector3& forward, const Vector3& up = Vector3::up);
    static Quaternion fromToRotation(const Vector3& from, const Vector3& to);
    static Quaternion inverse(const Quaternion& q);
    static Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion slerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion lerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion rotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
    static Quaternion normalize(const Quaternion& q);
    // Degrees between two rotations, 0..180.
    static float angle(const Quaternion& a, const Quaternion& b);
    static float dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
};

// Composition: (a * b) rotates by b first, then by a.
Quaternion operator*(const Quaternion& a, const Quaternion& b);
Vector3 operator*(const Quaternion& rotation, const Vector3& point);
// Approximate: dot above 1 - 1e-6, so q and -q (the same rotation) are not equal, as in the engine.
bool operator==(const Quaternion& a, const Quaternion& b);
inline bool operator!=(const Quaternion& a, const Quaternion& b) {
    return !(a == b);
}

inline constexpr Quaternion Quaternion::identity{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace qelt
