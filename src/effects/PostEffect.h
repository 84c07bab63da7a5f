#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"

namespace qelt {

class Camera;
class RenderTexture;

// Lets a script post-process a camera's image: after the camera has rendered, the callback gets a copy
// of the image (source) and the camera's target (destination) to draw the result into. Without a
// callback the image stays as rendered.
class PostEffect : public Behaviour {
    QELT_OBJECT(PostEffect)
public:
    using Callback = std::function<void(RenderTexture* source, RenderTexture* destination)>;

    void SetCallback(Callback cb) { _callback = std::move(cb); }

    ~PostEffect() override;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void onRenderImage(Camera& camera);
    void detach();

    Callback _callback;
    Ref<Camera> _camera;
    EventToken _token{};
};

}  // namespace qelt
