/*
 * While enabled, listens to the pre-render and post-render events of the camera on the same object
 * and runs the matching callback. Callbacks are looked up when the event fires, so they can be set
 * before or after enabling. An unset callback or a quitting application skips the call.
 */
#include "src/effects/PostEffectOp.h"

#include "engine/core/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "src/luahost/CommonVar.h"

namespace qelt {

PostEffectOp::~PostEffectOp() {
    // The handlers capture this object, so they must be removed before it goes away.
    detach();
}

void PostEffectOp::onEnable() {
    // Keeps a repeated enable from subscribing twice.
    detach();
    Camera* camera = getComponent<Camera>();
    if (camera == nullptr) return;
    _camera = camera;
    // Copies of the callbacks are called: a callback may replace itself while it runs.
    _pre = camera->onPreRender.add([this](Camera&) {
        if (!_preCallBack || CommonVar::IsQuitApp) return;
        Callback pre = _preCallBack;
        pre();
    });
    _post = camera->onPostRender.add([this](Camera&) {
        if (!_postCallBack || CommonVar::IsQuitApp) return;
        Callback post = _postCallBack;
        post();
    });
}

void PostEffectOp::onDisable() {
    detach();
}

void PostEffectOp::detach() {
    if (Camera* camera = _camera.get()) {
        camera->onPreRender.remove(_pre);
        camera->onPostRender.remove(_post);
    }
    _camera = nullptr;
}

QELT_REFLECT(PostEffectOp) {
    cls.base<Behaviour>();
    cls.component();
    cls.method("SetCallback", &PostEffectOp::SetCallback);
    cls.method("SetPreRender", &PostEffectOp::SetPreRender);
    cls.method("SetPostRender", &PostEffectOp::SetPostRender);
}

}  // namespace qelt
