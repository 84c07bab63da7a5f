/*
 * Wraps one animation output handle and forwards calls to it. Create obtains the handle from a
 * graph and the other methods work on whatever handle is stored, so Create comes first. The proxy
 * keeps no copy of target, source, port or weight; reads ask the handle each time.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/PlayableHandle.h"
#include "src/playables/AnimationMixerPlayableProxy.h"

namespace qelt {

// Holds the handle of an animation output (connects a node to an animation controller component).
class AnimationPlayableOutputProxy {
public:
    // A second call overwrites the stored handle and does nothing else to the earlier output here.
    void Create(const PlayableGraph& graph, const std::string& name, Animator* target) {
        _output = graph.CreateAnimationOutput(name, target);
    }
    // Returns a copy of the handle, so a later Create on this proxy does not change what the
    // caller holds.
    PlayableOutputHandle GetPlayableOutput() const noexcept { return _output; }
    Animator* GetTarget() const { return _output.GetTarget(); }
    // The setters are const because they change the output behind the handle, not the proxy's own
    // member.
    void SetTarget(Animator* target) const { _output.SetTarget(target); }
    PlayableHandle GetSourcePlayable() const { return _output.GetSourcePlayable(); }
    void SetSourcePlayable(const PlayableHandle& source, int port = 0) const {
        _output.SetSourcePlayable(source, port);
    }
    // Takes the node out of the mixer proxy at the time of the call; if that proxy later gets
    // another node, this must be called again. A null mixer passes an empty handle as the source,
    // and the port is still forwarded.
    void SetSourcePlayableMix(const std::shared_ptr<AnimationMixerPlayableProxy>& mixer, int port = 0) const {
        _output.SetSourcePlayable(mixer ? mixer->GetPlayable() : PlayableHandle{}, port);
    }
    int GetSourceOutputPort() const { return _output.GetSourceOutputPort(); }
    void SetSourceOutputPort(int port) const { _output.SetSourceOutputPort(port); }
    float GetWeight() const { return _output.GetWeight(); }
    void SetWeight(float weight) const { _output.SetWeight(weight); }
    Object* GetUserData() const { return _output.GetUserData(); }
    void SetUserData(Object* value) const { _output.SetUserData(value); }
    Object* GetReferenceObject() const { return _output.GetReferenceObject(); }
    void SetReferenceObject(Object* value) const { _output.SetReferenceObject(value); }
    bool IsOutputNull() const noexcept { return _output.IsOutputNull(); }
    bool IsOutputValid() const noexcept { return _output.IsOutputValid(); }
    void AddNotificationReceiver(const std::shared_ptr<NotificationReceiver>& receiver) const {
        _output.AddNotificationReceiver(receiver);
    }
    void RemoveNotificationReceiver(const std::shared_ptr<NotificationReceiver>& receiver) const {
        _output.RemoveNotificationReceiver(receiver);
    }
    std::vector<std::shared_ptr<NotificationReceiver>> GetNotificationReceivers() const {
        return _output.GetNotificationReceivers();
    }
    void PushNotification(const PlayableHandle& origin, const std::shared_ptr<Notification>& notification,
                          Object* context) const {
        _output.PushNotification(origin, notification, context);
    }

private:
    // Default-constructed until Create runs; IsOutputNull and IsOutputValid report on its state.
    PlayableOutputHandle _output;
};

}  // namespace qelt
