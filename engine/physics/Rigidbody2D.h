#pragma once

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"

namespace qelt {

// Makes the object's first 2D collider a simulated body in the x-y plane. A kinematic body
// follows its object's placement instead of being pushed.
class Rigidbody2D : public Component {
    QELT_OBJECT(Rigidbody2D)
public:
    Rigidbody2D() = default;

    float mass = 1.0f;
    float gravityScale = 1.0f;
    bool isKinematic = false;

    // The body's linear velocity as of the last fixed step; setting it takes effect at the next one.
    Vector2 velocity() const { return velocity_; }
    void setVelocity(const Vector2& velocity) {
        velocity_ = velocity;
        velocityChanged_ = true;
    }

private:
    friend class PhysicsWorld2D;
    Vector2 velocity_{};
    bool velocityChanged_ = false;
};

}  // namespace qelt
