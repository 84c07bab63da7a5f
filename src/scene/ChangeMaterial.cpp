/*
 * Sets the shared material of the renderer on the same object from a list, by index.
 */
#include "src/scene/ChangeMaterial.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace qelt {

void ChangeMaterial::Change(int idx) {
    if (Materials.empty()) return;
    auto* renderer = gameObject()->getComponent<Renderer>();
    if (!renderer) return;
    // Negative indices fall back to entry 0 as well: with three materials, -1 and 3 both pick the
    // first.
    const bool inside = idx >= 0 && static_cast<std::size_t>(idx) < Materials.size();
    renderer->setSharedMaterial(Materials[inside ? static_cast<std::size_t>(idx) : 0]);
}

QELT_REFLECT(ChangeMaterial) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Materials", &ChangeMaterial::Materials);
    cls.method("Change", &ChangeMaterial::Change);
}

}  // namespace qelt
