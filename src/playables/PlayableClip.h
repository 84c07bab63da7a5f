#pragma once

#include <memory>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/PlayableHandle.h"
#include "engine/core/Behaviour.h"

namespace qelt {

class Animator;

// Loops one clip on its object through a private graph that lives while the component is enabled,
// and remembers where the clip stood when the object was disabled.
class PlayableClip : public Behaviour {
    QELT_OBJECT(PlayableClip)
public:
    std::shared_ptr<AnimationClip> Clip;
    bool ResetTimeOnEnable = true;

    void Init();
    // The engine's clip-source query: clears results and adds Clip if it is set.
    void GetAnimationClips(std::vector<std::shared_ptr<AnimationClip>>& results) const;

    double lastTime() const noexcept { return _lastTime; }
    PlayableHandle clipPlayable() const noexcept { return _clipPlayable; }

protected:
    void awake() override;
    void onEnable() override { Init(); }
    void onDisable() override;

private:
    PlayableGraph _graph;
    PlayableHandle _clipPlayable;
    Ref<Animator> _animator;
    double _lastTime = 0.0;
    bool _init = false;
};

}  // namespace qelt
