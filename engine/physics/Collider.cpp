/*
 * Enrols each new 3D collider with the current physics world, provided an engine exists, and
 * registers its two fields for reflection.
 */
#include "engine/physics/Collider.h"

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "engine/physics/PhysicsWorld.h"

namespace qelt {

Collider::Collider() {
    if (Engine::currentOrNull()) PhysicsWorld::current().enrol(this);
}

QELT_REFLECT(Collider) {
    cls.base<Component>();
    cls.field("isTrigger", &Collider::isTrigger);
    cls.field("center", &Collider::center);
}

}  // namespace qelt
