#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/anim/AnimationEvent.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace qelt {

// Forwards the events of the object's animation clips, each as its record, to one script callable.
class AnimationEvt : public Behaviour {
    QELT_OBJECT(AnimationEvt)
public:
    using Callback = std::function<void(const std::shared_ptr<AnimationEvent>& evt)>;

    AnimationEvt() = default;

    Callback callback;

    void addListener(Callback listener) { callback = std::move(listener); }
    void clearListener() { callback = nullptr; }
    // The method that animation clips name in their events.
    void FrameEvent(const std::shared_ptr<AnimationEvent>& evt);

protected:
    void onDestroy() override { callback = nullptr; }
};

}  // namespace qelt
