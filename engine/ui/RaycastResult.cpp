/*
 * Tells a real pointer hit from an empty one and describes the hit's fields to reflection.
 */
#include "engine/ui/RaycastResult.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/BaseRaycaster.h"

namespace qelt {

bool RaycastResult::isValid() const noexcept {
    // Both references are needed. A default or cleared result has neither, which is how "nothing
    // was hit" is expressed.
    return gameObject && module;
}

QELT_REFLECT(RaycastResult) {
    cls.field("gameObject", &RaycastResult::gameObject);
    cls.field("module", &RaycastResult::module);
    cls.field("distance", &RaycastResult::distance);
    cls.field("index", &RaycastResult::index);
    cls.field("depth", &RaycastResult::depth);
    cls.field("sortingLayer", &RaycastResult::sortingLayer);
    cls.field("sortingOrder", &RaycastResult::sortingOrder);
    cls.field("worldPosition", &RaycastResult::worldPosition);
    cls.field("worldNormal", &RaycastResult::worldNormal);
    cls.field("screenPosition", &RaycastResult::screenPosition);
    cls.field("displayIndex", &RaycastResult::displayIndex);
    // Read-only, since it is worked out from the two references on each read.
    cls.property("isValid", &RaycastResult::isValid);
    cls.method("Clear", &RaycastResult::clear);
}

}  // namespace qelt
