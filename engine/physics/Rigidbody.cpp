/*
 * Collects what scripts ask of a 3D body between fixed steps and registers the component with
 * reflection. Nothing here moves the object: pushes add up in one accumulator for forces and one
 * for torques, while placement requests are stored beside a flag that marks them as pending.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

void Rigidbody::Push::add(const Vector3& value, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force:
            force = force + value;
            break;
        case ForceMode::Acceleration:
            acceleration = acceleration + value;
            break;
        case ForceMode::Impulse:
            impulse = impulse + value;
            break;
        case ForceMode::VelocityChange:
            velocityChange = velocityChange + value;
            break;
        // A value outside the four modes is dropped and leaves any as it was.
        default:
            return;
    }
    any = true;
}

void Rigidbody::addForce(const Vector3& force, ForceMode mode) {
    force_.add(force, mode);
}

void Rigidbody::addTorque(const Vector3& torque, ForceMode mode) {
    torque_.add(torque, mode);
}

void Rigidbody::addForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    force_.add(force, mode);
    // The lever arm uses the transform's position at the time of the call. A force of (0, 2, 0)
    // applied one unit along +x from it adds a torque of (0, 0, 2).
    torque_.add(Vector3::cross(position - transform()->position(), force), mode);
}

void Rigidbody::movePosition(const Vector3& position) {
    // Unlike pushes, moves do not add up: a second call before the step replaces the first.
    movePosition_ = position;
    hasMovePosition_ = true;
}

void Rigidbody::moveRotation(const Quaternion& rotation) {
    moveRotation_ = rotation;
    hasMoveRotation_ = true;
}

QELT_REFLECT_ENUM(ForceMode, "ForceMode") {
    e.values({{"Force", ForceMode::Force},
              {"Impulse", ForceMode::Impulse},
              {"VelocityChange", ForceMode::VelocityChange},
              {"Acceleration", ForceMode::Acceleration}});
}

QELT_REFLECT(Rigidbody) {
    cls.base<Component>();
    cls.component();
    cls.field("mass", &Rigidbody::mass);
    cls.field("useGravity", &Rigidbody::useGravity);
    cls.field("isKinematic", &Rigidbody::isKinematic);
    cls.property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity);
    cls.property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity);
    cls.method("AddForce", &Rigidbody::addForce, defaults(ForceMode::Force));
    cls.method("AddTorque", &Rigidbody::addTorque, defaults(ForceMode::Force));
    cls.method("AddForceAtPosition", &Rigidbody::addForceAtPosition, defaults(ForceMode::Force));
    cls.method("MovePosition", &Rigidbody::movePosition);
    cls.method("MoveRotation", &Rigidbody::moveRotation);
}

}  // namespace qelt
