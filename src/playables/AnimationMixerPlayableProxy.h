#pragma once

#include "src/playables/PlayableNodeProxy.h"

namespace qelt {

// Holds the handle of a mixer node (weighted blend of its inputs).
class AnimationMixerPlayableProxy : public PlayableNodeProxy {
public:
    void Create(const PlayableGraph& graph, int inputcount, bool normalizWeights) {
        handle_ = graph.CreateMixerPlayable(inputcount, normalizWeights);
    }
};

}  // namespace qelt
