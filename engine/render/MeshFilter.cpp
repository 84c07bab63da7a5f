#include "engine/render/MeshFilter.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(MeshFilter) {
    cls.base<Component>();
    cls.property("sharedMesh", [](const MeshFilter& f) { return static_cast<Object*>(f.sharedMesh().get()); });
}

} // namespace qelt
