/*
 * Keeps two optional callbacks apart from the camera subscriptions that trigger them. Enabling
 * fills the camera reference and both tokens, detaching uses them to unsubscribe, and the setters
 * touch only the callbacks.
 */
#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"

namespace qelt {

class Camera;

// Runs script code right before and right after the camera on this object renders.
class PostEffectOp : public Behaviour {
    QELT_OBJECT(PostEffectOp)
public:
    using Callback = std::function<void()>;

    void SetCallback(Callback pre, Callback post) {
        _preCallBack = std::move(pre);
        _postCallBack = std::move(post);
    }
    void SetPreRender(Callback pre) { _preCallBack = std::move(pre); }
    void SetPostRender(Callback post) { _postCallBack = std::move(post); }

    ~PostEffectOp() override;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void detach();

    Callback _preCallBack;
    Callback _postCallBack;
    Ref<Camera> _camera;
    // The tokens count only while _camera is set; detach clears the camera and leaves them.
    EventToken _pre{};
    EventToken _post{};
};

}  // namespace qelt
