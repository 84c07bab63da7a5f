/*
 * Registers a script-driven component without reflected members of its own.
 */
#include "src/effects/WindLeaf.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(WindLeaf) {
    cls.base<LuaBehaviour>();
    cls.component();
}

}  // namespace qelt
