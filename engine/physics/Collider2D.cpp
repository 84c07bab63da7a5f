/*
 * Enrols each new 2D collider with the current 2D world, provided an engine exists, and registers
 * its two fields for reflection.
 */
#include "engine/physics/Collider2D.h"

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "engine/physics/PhysicsWorld2D.h"

namespace qelt {

Collider2D::Collider2D() {
    if (Engine::currentOrNull()) PhysicsWorld2D::current().enrol(this);
}

QELT_REFLECT(Collider2D) {
    cls.base<Component>();
    cls.field("isTrigger", &Collider2D::isTrigger);
    cls.field("offset", &Collider2D::offset);
}

}  // namespace qelt
