/*
 * Registers the mesh holder component for scripts; "mesh" and "sharedMesh" read and write the same
 * shared handle.
 */
#include "engine/render/MeshFilter.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(MeshFilter) {
    cls.base<Component>();
    cls.component();
    cls.property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::setSharedMesh);
    cls.property("mesh", &MeshFilter::sharedMesh, &MeshFilter::setSharedMesh);
}

}  // namespace qelt
