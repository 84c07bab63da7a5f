#pragma once

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/ForceMode.h"

namespace qelt {

// Makes the object's first collider a simulated body. A kinematic body follows its object's
// placement instead of being pushed; it still pushes others and raises contacts.
// Forces, torques and moves are kept until the next fixed step, which applies them.
class Rigidbody : public Component {
    QELT_OBJECT(Rigidbody)
public:
    Rigidbody() = default;

    float mass = 1.0f;
    bool useGravity = true;
    bool isKinematic = false;

    // The body's linear velocity as of the last fixed step; setting it takes effect at the next one.
    Vector3 velocity() const { return velocity_; }
    void setVelocity(const Vector3& velocity) {
        velocity_ = velocity;
        velocityChanged_ = true;
    }
    // In radians per second about each world axis, like velocity.
    Vector3 angularVelocity() const { return angularVelocity_; }
    void setAngularVelocity(const Vector3& velocity) {
        angularVelocity_ = velocity;
        angularVelocityChanged_ = true;
    }

    // A force (or impulse, by mode) through the centre of mass, for the next step only.
    void addForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    // A world-space torque (or angular impulse, by mode) for the next step only.
    void addTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // A force at a world point: the force itself plus the torque it makes about the body's position.
    void addForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);

    // Moves the body to the placement over the next step. A kinematic body sweeps there, so what
    // lies in its way is pushed; a simulated one is put there.
    void movePosition(const Vector3& position);
    void moveRotation(const Quaternion& rotation);

private:
    friend class PhysicsWorld;
    // Pending pushes, by whether the body's mass scales them.
    struct Push {
        Vector3 force{};           // Force (N); scaled by nothing
        Vector3 acceleration{};    // Acceleration; times mass
        Vector3 impulse{};         // Impulse; as is
        Vector3 velocityChange{};  // VelocityChange; times mass
        bool any = false;
        void add(const Vector3& value, ForceMode mode);
        void clear() { *this = Push{}; }
    };

    Vector3 velocity_{};
    Vector3 angularVelocity_{};
    bool velocityChanged_ = false;
    bool angularVelocityChanged_ = false;
    Push force_;
    Push torque_;
    Vector3 movePosition_{};
    Quaternion moveRotation_{};
    bool hasMovePosition_ = false;
    bool hasMoveRotation_ = false;
};

}  // namespace qelt
