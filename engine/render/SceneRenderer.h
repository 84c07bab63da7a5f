#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Event.h"

namespace qelt {

class CanvasRenderer;
class Engine;
class RenderTexture;

// The frame's render pass: hooked into the engine's pre-render stage, it clears the screen
// texture, renders every enabled camera in depth order into its target or the screen texture,
// draws the world-space canvases inside each camera's frame and the screen-space ones over them, then brings
// the renderers' visibility up to date. After each rendered frame `onFrameRendered` sees the screen texture.
class SceneRenderer {
public:
    // Null (with `error` filled) when no graphics device can be opened.
    static std::unique_ptr<SceneRenderer> attach(Engine& engine, std::string* error = nullptr);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Renders all cameras now (the frame stage calls it once per frame).
    void renderFrame();
    int framesRendered() const noexcept { return frames_; }

    Event<RenderTexture&> onFrameRendered;

private:
    explicit SceneRenderer(Engine& engine);

    Engine& engine_;
    std::unique_ptr<CanvasRenderer> canvases_;
    EventToken token_ = 0;
    EventToken worldCanvasToken_ = 0;
    int frames_ = 0;
};

}  // namespace qelt
