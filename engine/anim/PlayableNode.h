#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/anim/PlayableHandle.h"

namespace qelt {

enum class PlayableKind : std::uint8_t { Generic, Clip, Mixer, LayerMixer, Controller };

struct PlayableInput {
    PlayableHandle source;
    int sourcePort = 0;
    float weight = 0.0f;
};

// Where one output port of a node is plugged in: the node it feeds and the input there.
struct PlayableLink {
    PlayableHandle destination;
    int port = -1;
};

struct PlayableLayer {
    bool additive = false;
    std::shared_ptr<AvatarMask> mask;
};

// The running state of a state-machine node.
struct ControllerRuntime {
    std::shared_ptr<AnimatorController> controller;
    unsigned revision = ~0u;
    std::vector<float> parameters;
    int state = -1;
    double stateTime = 0.0, statePrevious = 0.0;
    int next = -1;
    double nextTime = 0.0, nextPrevious = 0.0;
    double fadeElapsed = 0.0, fadeDuration = 0.0;
    bool fromStart = true, nextFromStart = true;
};

// One node of an animation graph, as the animation system stores it. What every pass reads and
// what a handle is checked against fill the first cache line, and nodes start on one, so a pass
// touches one line per node.
struct alignas(64) PlayableNode {
    std::uint64_t advancedAt = 0;  // the evaluation that last advanced it, so shared nodes advance once
    double time = 0.0, previousTime = 0.0;
    double duration = std::numeric_limits<double>::infinity();
    double delay = 0.0;
    double speed = 1.0;
    std::uint32_t version = 1;
    PlayState playState = PlayState::Playing;
    int wrapOverride = 0;  // a WrapMode for the clip, 0 for the clip's own
    bool alive = false;
    bool eventsFromStart = true;  // events at the current time itself fire (after creation or SetTime)
    bool normalizeWeights = false;
    bool done = false;
    // The rest is read when the graph changes or by the general pass.
    std::uint32_t graph = 0;
    PlayableKind kind = PlayableKind::Generic;
    float leadTime = 0.0f;
    bool propagateSetTime = false;
    PlayableTraversalMode traversal = PlayableTraversalMode::Mix;
    std::vector<PlayableInput> inputs;
    std::shared_ptr<AnimationClip> clip;
    std::vector<PlayableLink> outputs;
    bool applyFootIK = true, applyPlayableIK = false;
    std::vector<PlayableLayer> layers;
    std::unique_ptr<ControllerRuntime> controller;
    std::shared_ptr<AnimationClip> animatedProperties;
};

}  // namespace qelt
