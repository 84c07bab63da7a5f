/*
 * Keeps one replaceable callback per component and calls it with the vertex helper in ModifyMesh.
 * Storing a callback marks the effect dirty. While UIHostHooks reports quitting, the callback is
 * neither called nor cleared in onDestroy.
 */
#include "src/ui/CommonMeshModify.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/ui/UIHostHooks.h"

namespace qelt {

CommonMeshModify* CommonMeshModify::SetCallback(GameObject* go, Callback callback) {
    if (!go) return nullptr;
    // Reusing an existing component means a second call replaces the earlier callback instead of
    // stacking another effect.
    auto* c = go->getComponent<CommonMeshModify>();
    if (!c) c = go->addComponent<CommonMeshModify>();
    c->SetCallback(std::move(callback));
    return c;
}

void CommonMeshModify::SetCallback(Callback callback) {
    _modifyMeshCallback = std::move(callback);
    setDirty();
}

void CommonMeshModify::ModifyMesh(VertexHelper& vh) {
    if (_modifyMeshCallback && !UIHostHooks::quitting()) _modifyMeshCallback(&vh);
}

void CommonMeshModify::onDestroy() {
    if (!UIHostHooks::quitting()) _modifyMeshCallback = nullptr;
    BaseMeshEffect::onDestroy();
}

QELT_REFLECT(CommonMeshModify) {
    cls.base<BaseMeshEffect>();
    cls.component();
    cls.staticMethod("SetCallback", [](GameObject* go, CommonMeshModify::Callback cb) {
        return CommonMeshModify::SetCallback(go, std::move(cb));
    });
    cls.method("SetCallbackOnThis",
               [](CommonMeshModify& c, CommonMeshModify::Callback cb) { c.SetCallback(std::move(cb)); });
    // Scripts pass a pointer while ModifyMesh takes a reference, so null is dropped here.
    cls.method("ModifyMesh", [](CommonMeshModify& c, VertexHelper* vh) {
        if (vh) c.ModifyMesh(*vh);
    });
}

}  // namespace qelt
