#include "engine/render/SceneRenderer.h"

#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/CanvasRenderer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderContext.h"
#include "engine/render/Renderer.h"

namespace qelt {

std::unique_ptr<SceneRenderer> SceneRenderer::attach(Engine& engine, std::string* error) {
    if (RenderContext::get() == nullptr) {
        if (error != nullptr) *error = GraphicsDevice::error();
        return nullptr;
    }
    // Scripts learn from the device name that frames are drawn (headless runs say "Null Device").
    engine.systemInfo().setGraphicsDeviceName(GraphicsDevice::open()->renderer());
    return std::unique_ptr<SceneRenderer>(new SceneRenderer(engine));
}

SceneRenderer::SceneRenderer(Engine& engine)
    : engine_(engine), canvases_(std::make_unique<CanvasRenderer>()) {
    token_ = engine_.frameLoop().stage(FrameStage::PreRender).add([this] { renderFrame(); });
    worldCanvasToken_ = Camera::onRenderTransparentAll().add(
        [this](Camera& camera) { canvases_->renderWorldSpace(*RenderContext::get(), camera); });
}

SceneRenderer::~SceneRenderer() {
    engine_.frameLoop().stage(FrameStage::PreRender).remove(token_);
    Camera::onRenderTransparentAll().remove(worldCanvasToken_);
}

void SceneRenderer::renderFrame() {
    RenderContext* context = RenderContext::get();
    const auto& screen = context->screen(engine_.screen().width(), engine_.screen().height());
    // A frame without a camera over the whole screen (a loading screen alone) must not show
    // the last frame's pixels under the interface.
    if (screen) {
        context->setRenderTarget(screen);
        context->setViewport(
            Rect(0.0f, 0.0f, static_cast<float>(screen->width()), static_cast<float>(screen->height())));
        context->clear(true, true, Color(0.0f, 0.0f, 0.0f, 1.0f));
    }
    std::unordered_set<Renderer*> seen;
    for (Camera* camera : Camera::allCameras())
        for (Renderer* r : camera->render()) seen.insert(r);
    if (screen) canvases_->render(*context, screen);
    // A copy: visibility events may enable or disable renderers.
    const auto renderers = Renderer::all();
    for (Renderer* r : renderers) r->updateVisibility(seen.count(r) != 0);
    ++frames_;
    if (screen) onFrameRendered.invoke(*screen);
}

}  // namespace qelt
