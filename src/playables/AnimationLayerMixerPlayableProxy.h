#pragma once

#include <memory>

#include "src/playables/PlayableNodeProxy.h"

namespace qelt {

// Holds the handle of a layer mixer node (layered blend; layers can be additive and masked).
class AnimationLayerMixerPlayableProxy : public PlayableNodeProxy {
public:
    void Create(const PlayableGraph& graph, int inputcount) {
        handle_ = graph.CreateLayerMixerPlayable(inputcount);
    }
    bool IsLayerAdditive(unsigned layerIndex) const { return handle_.IsLayerAdditive(layerIndex); }
    void SetLayerAdditive(unsigned layerIndex, bool value) const {
        handle_.SetLayerAdditive(layerIndex, value);
    }
    void SetLayerMaskFromAvatarMask(unsigned layerIndex, const std::shared_ptr<AvatarMask>& mask) const {
        handle_.SetLayerMaskFromAvatarMask(layerIndex, mask);
    }
};

}  // namespace qelt
