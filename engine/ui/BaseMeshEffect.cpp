/*
 * Looks up the graphic beside a mesh effect and marks its vertices for rebuilding, and registers
 * the effect for reflection.
 */
#include "engine/ui/BaseMeshEffect.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Graphic.h"

namespace qelt {

Graphic* BaseMeshEffect::graphic() const {
    return gameObject()->getComponent<Graphic>();
}

void BaseMeshEffect::setDirty() const {
    if (Graphic* g = graphic()) g->setVerticesDirty();
}

QELT_REFLECT(BaseMeshEffect) {
    cls.base<Behaviour>();
    cls.property("graphic", &BaseMeshEffect::graphic);
    // Reflection passes a pointer that may be null, whereas ModifyMesh needs a reference, so null
    // is ignored.
    cls.method("ModifyMesh", [](BaseMeshEffect& e, VertexHelper* vh) {
        if (vh) e.ModifyMesh(*vh);
    });
}

}  // namespace qelt
