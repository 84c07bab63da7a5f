#include "src/effects/PostEffect.h"

#include "engine/core/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderTexture.h"
#include "src/luahost/CommonVar.h"

namespace qelt {

PostEffect::~PostEffect() {
    detach();
}

void PostEffect::onEnable() {
    detach();
    Camera* camera = getComponent<Camera>();
    if (camera == nullptr) return;
    _camera = camera;
    // Image effects come after the camera's own post-render handlers, which the all-cameras event follows.
    _token = Camera::onPostRenderAll().add([this](Camera& c) {
        if (&c == _camera.get()) onRenderImage(c);
    });
}

void PostEffect::onDisable() {
    detach();
}

void PostEffect::detach() {
    if (_token != 0) Camera::onPostRenderAll().remove(_token);
    _token = 0;
    _camera = nullptr;
}

void PostEffect::onRenderImage(Camera& camera) {
    if (!_callback || CommonVar::IsQuitApp) return;
    RenderContext* context = RenderContext::get();
    if (context == nullptr) return;
    std::shared_ptr<RenderTexture> destination = camera.targetTexture();
    if (!destination) destination = context->screen();
    if (!destination) return;
    // The callback draws into the destination while reading the source, so the source is a copy.
    auto source =
        RenderTexture::getTemporary(destination->width(), destination->height(), 0, destination->format());
    context->blit(destination, source, nullptr);
    Callback callback = _callback;  // it may replace itself while it runs
    callback(source.get(), destination.get());
    RenderTexture::releaseTemporary(source);
}

QELT_REFLECT(PostEffect) {
    cls.base<Behaviour>();
    cls.component();
    cls.method("SetCallback", &PostEffect::SetCallback);
}

}  // namespace qelt
