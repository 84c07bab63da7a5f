/*
 * Plays Clip through its own graph on the object's Animator, building the graph in Init and
 * destroying it on disable. Both awake and onEnable call Init, and _init turns the repeat call
 * into a no-op while a graph exists. The clip's time is carried from one graph to the next in
 * _lastTime.
 */
#include "src/playables/PlayableClip.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

void PlayableClip::awake() {
    Animator* animator = getComponent<Animator>();
    _animator = animator ? animator : gameObject()->addComponent<Animator>();
    Init();
}

void PlayableClip::Init() {
    // With no Clip the flag stays false, so a later Init can still build the graph.
    if (_init || !Clip) return;
    _init = true;
    _graph = PlayableGraph::Create(gameObject()->name());
    PlayableOutputHandle output = _graph.CreateAnimationOutput(gameObject()->name(), _animator.get());
    _clipPlayable = _graph.CreateClipPlayable(Clip);
    output.SetSourcePlayable(_clipPlayable);
    _graph.Play();
    // With ResetTimeOnEnable off, a clip disabled at 1.5 resumes at 1.5.
    _clipPlayable.SetTime(ResetTimeOnEnable ? 0.0 : _lastTime);
}

void PlayableClip::onDisable() {
    if (!_init) return;
    // The time must be read before the graph that holds the node is destroyed.
    if (_clipPlayable.IsValid()) _lastTime = _clipPlayable.GetTime();
    if (_graph.IsValid()) _graph.Destroy();
    _init = false;
}

void PlayableClip::GetAnimationClips(std::vector<std::shared_ptr<AnimationClip>>& results) const {
    results.clear();
    if (Clip) results.push_back(Clip);
}

QELT_REFLECT(PlayableClip) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Clip", &PlayableClip::Clip);
    cls.field("ResetTimeOnEnable", &PlayableClip::ResetTimeOnEnable);
    cls.method("Init", &PlayableClip::Init);
    // Scripts get the list back rather than filling one of theirs.
    cls.method("GetAnimationClips", [](const PlayableClip& p) {
        std::vector<std::shared_ptr<AnimationClip>> results;
        p.GetAnimationClips(results);
        return results;
    });
}

}  // namespace qelt
