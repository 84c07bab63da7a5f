/*
 * Registers the component with Behaviour as its base, without methods.
 */
#include "src/platform/IosActionHandler.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(IosActionHandler) {
    cls.base<Behaviour>();
}

}  // namespace qelt
