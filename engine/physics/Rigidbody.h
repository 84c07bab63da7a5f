#pragma once

#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace qelt {

// Makes the object's first collider a simulated body. A kinematic body follows its object's
// placement instead of being pushed; it still pushes others and raises contacts.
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

private:
    friend class PhysicsWorld;
    Vector3 velocity_{};
    bool velocityChanged_ = false;
};

}  // namespace qelt
