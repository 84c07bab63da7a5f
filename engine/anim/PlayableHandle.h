#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace qelt {

class AnimationClip;
class AvatarMask;
class AnimatorController;
class Animator;
class Behaviour;
class Notification;
class NotificationReceiver;
struct PlayableGraph;

enum class PlayState { Paused = 0, Playing = 1 };
enum class PlayableTraversalMode { Mix = 0, Passthrough = 1 };
enum class DirectorUpdateMode { DSPClock = 0, GameTime = 1, UnscaledGameTime = 2, Manual = 3 };

// Raised by every operation on a handle whose node, output or graph does not exist (never made, or
// destroyed).
class InvalidPlayableError : public std::invalid_argument {
public:
    InvalidPlayableError();
};

// A node of an animation graph as a small value: its slot and the version of the node that lived
// there when the handle was made. Destroying the node bumps the version, so every old copy of the
// handle turns invalid instead of reaching whatever takes the slot next.
struct PlayableHandle {
    std::uint32_t index = 0;
    std::uint32_t version = 0;

    static PlayableHandle Null() { return {}; }
    bool IsNull() const noexcept { return index == 0; }
    bool IsValid() const noexcept;

    PlayableGraph GetGraph() const;
    void Destroy() const;

    int AddInput(const PlayableHandle& source, int sourceOutputIndex, float weight) const;
    bool ConnectInput(int inputIndex, const PlayableHandle& source, int sourceOutputIndex,
                      float weight) const;
    void DisconnectInput(int inputPort) const;
    PlayableHandle GetInput(int inputPort) const;
    PlayableHandle GetOutput(int outputPort) const;
    int GetInputCount() const;
    void SetInputCount(int count) const;
    int GetOutputCount() const;
    void SetOutputCount(int count) const;
    float GetInputWeight(int inputIndex) const;
    void SetInputWeight(int inputIndex, float weight) const;
    // The input connected to `input`; nothing when it is not one of this node's inputs.
    void SetInputWeight(const PlayableHandle& input, float weight) const;

    double GetDuration() const;
    void SetDuration(double seconds) const;
    double GetDelay() const;
    void SetDelay(double seconds) const;
    bool IsDelayed() const;
    float GetLeadTime() const;
    void SetLeadTime(float value) const;
    double GetTime() const;
    void SetTime(double seconds) const;
    double GetPreviousTime() const;
    double GetSpeed() const;
    void SetSpeed(double speed) const;
    bool GetPropagateSetTime() const;
    void SetPropagateSetTime(bool value) const;
    PlayableTraversalMode GetTraversalMode() const;
    void SetTraversalMode(PlayableTraversalMode mode) const;
    PlayState GetPlayState() const;
    void Play() const;
    void Pause() const;
    bool IsDone() const;
    void SetDone(bool done) const;
    void SetAnimatedProperties(const std::shared_ptr<AnimationClip>& clip) const;

    // Clip nodes.
    std::shared_ptr<AnimationClip> GetAnimationClip() const;
    bool GetApplyFootIK() const;
    void SetApplyFootIK(bool value) const;
    bool GetApplyPlayableIK() const;
    void SetApplyPlayableIK(bool value) const;
    // Layer mixers.
    bool IsLayerAdditive(unsigned layerIndex) const;
    void SetLayerAdditive(unsigned layerIndex, bool value) const;
    void SetLayerMaskFromAvatarMask(unsigned layerIndex, const std::shared_ptr<AvatarMask>& mask) const;

    friend bool operator==(const PlayableHandle& a, const PlayableHandle& b) noexcept {
        return a.index == b.index && a.version == b.version;
    }
};

// An animation output of a graph: it takes the pose of its source node and applies it to its target.
struct PlayableOutputHandle {
    std::uint32_t index = 0;
    std::uint32_t version = 0;

    static PlayableOutputHandle Null() { return {}; }
    bool IsOutputNull() const noexcept { return index == 0; }
    bool IsOutputValid() const noexcept;

    Animator* GetTarget() const;
    void SetTarget(Animator* target) const;
    PlayableHandle GetSourcePlayable() const;
    void SetSourcePlayable(const PlayableHandle& source, int port = 0) const;
    int GetSourceOutputPort() const;
    void SetSourceOutputPort(int port) const;
    float GetWeight() const;
    void SetWeight(float weight) const;
    Object* GetUserData() const;
    void SetUserData(Object* value) const;
    Object* GetReferenceObject() const;
    void SetReferenceObject(Object* value) const;
    void AddNotificationReceiver(const std::shared_ptr<NotificationReceiver>& receiver) const;
    void RemoveNotificationReceiver(const std::shared_ptr<NotificationReceiver>& receiver) const;
    std::vector<std::shared_ptr<NotificationReceiver>> GetNotificationReceivers() const;
    // Delivered to the receivers after the graph's next evaluation.
    void PushNotification(const PlayableHandle& origin, const std::shared_ptr<Notification>& notification,
                          Object* context) const;

    friend bool operator==(const PlayableOutputHandle& a, const PlayableOutputHandle& b) noexcept {
        return a.index == b.index && a.version == b.version;
    }
};

// An animation graph: it owns its nodes and outputs, and while playing it advances and applies them
// once per frame at the animation stage, on the time its update mode names.
struct PlayableGraph {
    std::uint32_t index = 0;
    std::uint32_t version = 0;

    static PlayableGraph Create(const std::string& name = {});
    bool IsValid() const noexcept;
    void Destroy() const;
    void Play() const;
    void Stop() const;
    bool IsPlaying() const;
    bool IsDone() const;
    // Advances the graph by `deltaTime` seconds and applies it now (manual graphs use this).
    void Evaluate(float deltaTime = 0.0f) const;
    DirectorUpdateMode GetTimeUpdateMode() const;
    void SetTimeUpdateMode(DirectorUpdateMode mode) const;
    std::string GetEditorName() const;
    int GetPlayableCount() const;
    int GetOutputCount() const;
    int GetRootPlayableCount() const;
    PlayableHandle GetRootPlayable(int index) const;
    PlayableOutputHandle GetOutput(int index) const;
    // Destroys the node and every node feeding it.
    void DestroySubgraph(const PlayableHandle& node) const;
    void DestroyPlayable(const PlayableHandle& node) const;
    void DestroyOutput(const PlayableOutputHandle& output) const;
    bool Connect(const PlayableHandle& source, int sourceOutputPort, const PlayableHandle& destination,
                 int destinationInputPort) const;
    void Disconnect(const PlayableHandle& node, int inputPort) const;

    // Node and output makers, one per kind.
    PlayableHandle CreatePlayable(int inputCount = 0) const;
    PlayableHandle CreateClipPlayable(const std::shared_ptr<AnimationClip>& clip) const;
    PlayableHandle CreateMixerPlayable(int inputCount, bool normalizeWeights) const;
    PlayableHandle CreateLayerMixerPlayable(int inputCount) const;
    PlayableHandle CreateControllerPlayable(const std::shared_ptr<AnimatorController>& controller) const;
    PlayableOutputHandle CreateAnimationOutput(const std::string& name, Animator* target) const;
    // An output applying to any animated component (the legacy clip player drives itself so).
    PlayableOutputHandle CreateOutputFor(const std::string& name, Behaviour* target) const;

    friend bool operator==(const PlayableGraph& a, const PlayableGraph& b) noexcept {
        return a.index == b.index && a.version == b.version;
    }
};

}  // namespace qelt
