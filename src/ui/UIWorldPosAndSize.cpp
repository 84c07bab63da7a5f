/*
 * Feeds a graphic's material with the bounds of its mesh and a matrix from root canvas space to
 * the element's space. Bounds are refreshed with each mesh change, the matrix when the transform
 * changes or is not yet set.
 */
#include "src/ui/UIWorldPosAndSize.h"

#include <algorithm>

#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace qelt {

void UIWorldPosAndSize::ModifyMesh(VertexHelper& vh) {
    Graphic* g = graphic();
    if (!isActiveAndEnabled() || !g || !g->canvas() || vh.currentVertCount() == 0) return;
    const auto& vs = vh.vertices();
    float minX = vs[0].position.x, maxX = minX, minY = vs[0].position.y, maxY = minY;
    for (const UIVertex& v : vs) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    // Stored as minimum corner, then extent: corners (-50, -20) and (50, 20) give (-50, -20, 100,
    // 40).
    size = Vector4(minX, minY, maxX - minX, maxY - minY);
    const std::shared_ptr<Material>& m = g->material();
    if (m) m->setVector("_Size", size);
    // Also repeated when the material lacks the matrix property.
    if (!_isInitMatrix || !m || !m->hasProperty("_canvasToLocal")) SetMatrix();
}

void UIWorldPosAndSize::SetMatrix() {
    Graphic* g = graphic();
    Canvas* c = g ? g->canvas() : nullptr;
    Canvas* root = c ? c->rootCanvas() : nullptr;
    if (!root) return;
    _isInitMatrix = true;
    // Applied right to left: root canvas to world, then world to this element.
    matrix = transform()->worldToLocalMatrix() * root->transform()->localToWorldMatrix();
    if (const std::shared_ptr<Material>& m = g->material()) m->setMatrix("_canvasToLocal", matrix);
}

void UIWorldPosAndSize::onEnable() {
    // Makes the next mesh pass compute the matrix again.
    _isInitMatrix = false;
    BaseMeshEffect::onEnable();
}

void UIWorldPosAndSize::update() {
    if (transform()->hasChanged()) {
        transform()->setHasChanged(false);
        SetMatrix();
    }
}

QELT_REFLECT(UIWorldPosAndSize) {
    cls.base<BaseMeshEffect>();
    cls.component();
    cls.method("SetMatrix", &UIWorldPosAndSize::SetMatrix);
}

}  // namespace qelt
