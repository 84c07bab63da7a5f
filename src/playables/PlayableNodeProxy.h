/*
 * Forwards node operations to a single stored PlayableHandle, adding no checks, caching or state
 * of its own. The methods are const because they act on the node behind the handle and leave the
 * proxy's member untouched. A derived class has to fill handle_, since nothing here assigns it.
 * Calls that take a clip proxy are turned into handle calls in the source file, where that type is
 * complete.
 */
#pragma once

#include <memory>

#include "engine/anim/PlayableHandle.h"

namespace qelt {

// A forward declaration is enough because the type appears here only inside shared_ptr parameters.
class AnimationClipPlayableProxy;

// What the three node proxies share: the one handle they hold and every operation of a node on it,
// each a plain method with concrete types that performs the engine operation of the same name.
class PlayableNodeProxy {
public:
    // The handle is returned by value, so assigning to the result does not change which node this
    // proxy holds.
    PlayableHandle GetPlayable() const noexcept { return handle_; }

    // sourceOutputIndex is the output port on the source; the new input belongs to this node.
    int AddInput(const PlayableHandle& source, int sourceOutputIndex, float weight) const {
        return handle_.AddInput(source, sourceOutputIndex, weight);
    }
    // Unlike AddInput, this takes the number of the input port to use.
    bool ConnectInput(int inputIndex, const PlayableHandle& source, int sourceOutputIndex,
                      float weight) const {
        return handle_.ConnectInput(inputIndex, source, sourceOutputIndex, weight);
    }
    void DisConnectInput(int inputPort) const { handle_.DisconnectInput(inputPort); }
    // handle_ is not reset, so the proxy keeps holding the handle of the destroyed node; ask
    // IsValid before using it again.
    void Destroy() const { handle_.Destroy(); }
    double GetDuration() const { return handle_.GetDuration(); }
    void SetDuration(double value) const { handle_.SetDuration(value); }
    double GetDelay() const { return handle_.GetDelay(); }
    void SetDelay(double value) const { handle_.SetDelay(value); }
    // Lead time is a float, while duration, delay and time are doubles, so a double passed to
    // SetLeadTime is narrowed.
    float GetLeadTime() const { return handle_.GetLeadTime(); }
    void SetLeadTime(float value) const { handle_.SetLeadTime(value); }
    double GetTime() const { return handle_.GetTime(); }
    void SetTime(double value) const { handle_.SetTime(value); }
    double GetPreviousTime() const { return handle_.GetPreviousTime(); }
    double GetSpeed() const { return handle_.GetSpeed(); }
    void SetSpeed(double value) const { handle_.SetSpeed(value); }
    bool GetPropagateSetTime() const { return handle_.GetPropagateSetTime(); }
    void SetPropagateSetTime(bool value) const { handle_.SetPropagateSetTime(value); }
    PlayableTraversalMode GetTraversalMode() const { return handle_.GetTraversalMode(); }
    void SetTraversalMode(PlayableTraversalMode mode) const { handle_.SetTraversalMode(mode); }
    PlayState GetPlayState() const { return handle_.GetPlayState(); }
    void Play() const { handle_.Play(); }
    void Pause() const { handle_.Pause(); }
    bool IsDone() const { return handle_.IsDone(); }
    void SetDone(bool value) const { handle_.SetDone(value); }
    bool IsDelayed() const { return handle_.IsDelayed(); }
    bool IsNull() const noexcept { return handle_.IsNull(); }
    bool IsValid() const noexcept { return handle_.IsValid(); }
    PlayableGraph GetGraph() const { return handle_.GetGraph(); }
    // The result is a bare handle, not a proxy, even when the connected node was added through
    // one.
    PlayableHandle GetInput(int inputPort) const { return handle_.GetInput(inputPort); }
    PlayableHandle GetOutput(int outputPort) const { return handle_.GetOutput(outputPort); }
    int GetInputCount() const { return handle_.GetInputCount(); }
    void SetInputCount(int value) const { handle_.SetInputCount(value); }
    int GetOutputCount() const { return handle_.GetOutputCount(); }
    void SetOutputCount(int value) const { handle_.SetOutputCount(value); }
    float GetInputWeight(int inputIndex) const { return handle_.GetInputWeight(inputIndex); }
    void SetInputWeight(int inputIndex, float weight) const { handle_.SetInputWeight(inputIndex, weight); }
    // Picks the input by its connected node instead of its port. The separate name keeps
    // &SetInputWeight unambiguous when the methods are registered.
    void SetInputWeightOf(const PlayableHandle& input, float weight) const {
        handle_.SetInputWeight(input, weight);
    }
    void SetAnimatedProperties(const std::shared_ptr<AnimationClip>& clip) const {
        handle_.SetAnimatedProperties(clip);
    }

    // The clip proxy forms that mixers and layer mixers offer.
    int AddInputClipProxy(const std::shared_ptr<AnimationClipPlayableProxy>& source, int sourceOutputIndex,
                          float weight) const;
    // A null source is passed on as an empty handle.
    bool ConnectInputClipProxy(int inputIndex, const std::shared_ptr<AnimationClipPlayableProxy>& source,
                               int sourceOutputIndex, float weight) const;
    void SetInputWeightClipProxy(const std::shared_ptr<AnimationClipPlayableProxy>& input,
                                 float weight) const;

protected:
    // This holds a default-constructed handle until a derived class assigns it, and every
    // operation above goes through it.
    PlayableHandle handle_;
};

}  // namespace qelt
