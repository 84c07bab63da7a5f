#pragma once

#include <memory>

#include "src/playables/PlayableNodeProxy.h"

namespace qelt {

// Holds the handle of a clip node (plays one animation clip).
class AnimationClipPlayableProxy : public PlayableNodeProxy {
public:
    // Creates a clip node for the clip in the graph and stores it; an earlier node is left alone.
    void Create(const PlayableGraph& graph, const std::shared_ptr<AnimationClip>& clip) {
        handle_ = graph.CreateClipPlayable(clip);
    }
    std::shared_ptr<AnimationClip> GetAnimationClip() const { return handle_.GetAnimationClip(); }
    bool GetApplyFootIK() const { return handle_.GetApplyFootIK(); }
    void SetApplyFootIK(bool value) const { handle_.SetApplyFootIK(value); }
    bool GetApplyPlayableIK() const { return handle_.GetApplyPlayableIK(); }
    void SetApplyPlayableIK(bool value) const { handle_.SetApplyPlayableIK(value); }
};

}  // namespace qelt
