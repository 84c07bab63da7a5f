#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace qelt {

// The record of an event placed on an animation clip: the method it names and its parameters. The
// minimal form the forwarder passes on, until the animation room supplies its own.
struct AnimationEvent {
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
    Ref<Object> objectReferenceParameter;
    float time = 0.0f;
};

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
