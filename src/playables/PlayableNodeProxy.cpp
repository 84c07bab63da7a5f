/*
 * Unwraps clip proxies into plain handles for the three ClipProxy methods, and registers the
 * shared node operations for scripts. The registered names are the script interface, and several
 * of them lead to one C++ method, so renaming a method here need not change what scripts call. The
 * ClipProxy methods themselves are not registered in this block.
 */
#include "src/playables/PlayableNodeProxy.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AvatarMask.h"
#include "engine/core/reflect/Registry.h"
#include "src/playables/AnimationClipPlayableProxy.h"

namespace qelt {

namespace {

// A null proxy becomes a default-constructed handle, so the callers below pass an empty handle on
// to the engine operation instead of dereferencing null.
PlayableHandle handleOf(const std::shared_ptr<AnimationClipPlayableProxy>& proxy) {
    return proxy ? proxy->GetPlayable() : PlayableHandle{};
}

}  // namespace

int PlayableNodeProxy::AddInputClipProxy(const std::shared_ptr<AnimationClipPlayableProxy>& source, int port,
                                         float weight) const {
    // The result is the engine's own return value, passed back unchanged.
    return handle_.AddInput(handleOf(source), port, weight);
}

bool PlayableNodeProxy::ConnectInputClipProxy(int inputIndex,
                                              const std::shared_ptr<AnimationClipPlayableProxy>& source,
                                              int port, float weight) const {
    // inputIndex is the port on this node, while port is the output of the source node.
    return handle_.ConnectInput(inputIndex, handleOf(source), port, weight);
}

// The input is picked by the node connected to it, not by its port number.
void PlayableNodeProxy::SetInputWeightClipProxy(const std::shared_ptr<AnimationClipPlayableProxy>& input,
                                                float weight) const {
    handle_.SetInputWeight(handleOf(input), weight);
}

QELT_REFLECT(PlayableNodeProxy) {
    cls.method("GetPlayable", &PlayableNodeProxy::GetPlayable);
    cls.method("AddInput", &PlayableNodeProxy::AddInput);
    // AddInputClip is a second script name for AddInput, so it takes a handle rather than a clip
    // proxy. ConnectInputClip below relates to ConnectInput in the same way.
    cls.method("AddInputClip", &PlayableNodeProxy::AddInput);
    cls.method("ConnectInput", &PlayableNodeProxy::ConnectInput);
    cls.method("ConnectInputClip", &PlayableNodeProxy::ConnectInput);
    // Scripts must use this spelling with a capital C, although the handle's own method is
    // DisconnectInput.
    cls.method("DisConnectInput", &PlayableNodeProxy::DisConnectInput);
    cls.method("Destroy", &PlayableNodeProxy::Destroy);
    cls.method("GetDuration", &PlayableNodeProxy::GetDuration);
    cls.method("SetDuration", &PlayableNodeProxy::SetDuration);
    cls.method("GetDelay", &PlayableNodeProxy::GetDelay);
    cls.method("SetDelay", &PlayableNodeProxy::SetDelay);
    cls.method("GetLeadTime", &PlayableNodeProxy::GetLeadTime);
    cls.method("SetLeadTime", &PlayableNodeProxy::SetLeadTime);
    cls.method("GetTime", &PlayableNodeProxy::GetTime);
    cls.method("SetTime", &PlayableNodeProxy::SetTime);
    cls.method("GetPreviousTime", &PlayableNodeProxy::GetPreviousTime);
    cls.method("GetSpeed", &PlayableNodeProxy::GetSpeed);
    cls.method("SetSpeed", &PlayableNodeProxy::SetSpeed);
    cls.method("GetPropagateSetTime", &PlayableNodeProxy::GetPropagateSetTime);
    cls.method("SetPropagateSetTime", &PlayableNodeProxy::SetPropagateSetTime);
    cls.method("GetTraversalMode", &PlayableNodeProxy::GetTraversalMode);
    cls.method("SetTraversalMode", &PlayableNodeProxy::SetTraversalMode);
    cls.method("GetPlayState", &PlayableNodeProxy::GetPlayState);
    cls.method("Play", &PlayableNodeProxy::Play);
    cls.method("Pause", &PlayableNodeProxy::Pause);
    cls.method("IsDone", &PlayableNodeProxy::IsDone);
    cls.method("SetDone", &PlayableNodeProxy::SetDone);
    cls.method("IsDelayed", &PlayableNodeProxy::IsDelayed);
    cls.method("IsNull", &PlayableNodeProxy::IsNull);
    cls.method("IsValid", &PlayableNodeProxy::IsValid);
    cls.method("GetGraph", &PlayableNodeProxy::GetGraph);
    cls.method("GetInput", &PlayableNodeProxy::GetInput);
    cls.method("GetOutput", &PlayableNodeProxy::GetOutput);
    cls.method("GetInputCount", &PlayableNodeProxy::GetInputCount);
    cls.method("SetInputCount", &PlayableNodeProxy::SetInputCount);
    cls.method("GetOutputCount", &PlayableNodeProxy::GetOutputCount);
    cls.method("SetOutputCount", &PlayableNodeProxy::SetOutputCount);
    cls.method("GetInputWeight", &PlayableNodeProxy::GetInputWeight);
    cls.method("SetInputWeight", &PlayableNodeProxy::SetInputWeight);
    // SetInputWeight is registered twice, once taking a port number and once taking a handle. The
    // second form has its own C++ name, so neither address needs a cast to select an overload.
    cls.method("SetInputWeight", &PlayableNodeProxy::SetInputWeightOf);
    // This is the handle form again under another script name.
    cls.method("SetInputWeightClip", &PlayableNodeProxy::SetInputWeightOf);
    cls.method("SetAnimatedProperties", &PlayableNodeProxy::SetAnimatedProperties);
}

}  // namespace qelt
