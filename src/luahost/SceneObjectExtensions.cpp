/*
 * Gives scripts the engine's own null test, since a plain nil check misses references to destroyed
 * objects.
 */
#include "src/luahost/SceneObjectExtensions.h"

#include "engine/core/Object.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

bool SceneObjectExtensions::IsNull(const Object* object) noexcept {
    return Object::isNull(object);
}

QELT_REFLECT(SceneObjectExtensions) {
    cls.staticMethod("IsNull", &SceneObjectExtensions::IsNull);
}

}  // namespace qelt
