/*
 * Plays named clips one at a time through a playable graph that is created on first use. The play
 * calls look up a clip by name and pass it to startClip, which swaps the graph's single node.
 * update then watches for the end of that clip and starts the next queued name. playing_ holds the
 * current name, and an empty one means idle. Disabling the component stops playback and discards
 * both graph and queue.
 */
#include "engine/anim/Animation.h"

#include <algorithm>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

void Animation::addClip(const std::shared_ptr<AnimationClip>& added, const std::string& name) {
    // A null clip is ignored. A name already in use gets the new clip in place, so names stay
    // unique and the count does not grow.
    if (!added) return;
    for (Named& n : clips_)
        if (n.name == name) {
            n.clip = added;
            return;
        }
    clips_.push_back(Named{name, added});
}

void Animation::removeClip(std::string_view name) {
    std::erase_if(clips_, [&](const Named& n) { return n.name == name; });
    // Queued plays of the name go too, so update does not later look up a clip that has been
    // removed.
    std::erase(queue_, std::string(name));
}

std::shared_ptr<AnimationClip> Animation::getClip(std::string_view name) const {
    for (const Named& n : clips_)
        if (n.name == name) return n.clip;
    return nullptr;
}

// Refuses a null clip or an inactive component before touching what is playing. The graph is kept
// between clips, while node and outputs are rebuilt for each.
bool Animation::startClip(const std::string& name, const std::shared_ptr<AnimationClip>& played) {
    if (!played || !isActiveAndEnabled()) return false;
    if (!graph_.IsValid()) {
        // The parameter hides the member function name(), hence the explicit this.
        graph_ = PlayableGraph::Create(this->name());
        graph_.Play();
    }
    if (node_.IsValid()) node_.Destroy();
    // Counting down reaches every output even if destroying one shifts those behind it.
    for (int i = graph_.GetOutputCount() - 1; i >= 0; --i) graph_.DestroyOutput(graph_.GetOutput(i));
    node_ = graph_.CreateClipPlayable(played);
    // The component's wrap mode, when it has one, overrides the clip's own.
    AnimationSystem::current().checked(node_).wrapOverride = static_cast<int>(wrapMode);
    graph_.CreateOutputFor("Animation", this).SetSourcePlayable(node_);
    playing_ = name;
    return true;
}

bool Animation::play() {
    if (!clip) return false;
    std::string name = clip->name();
    // If another clip is already registered under this name, that one is played and not the
    // component's own.
    if (!getClip(name)) addClip(clip, name);
    return play(name);
}

bool Animation::play(std::string_view name) {
    auto found = getClip(name);
    if (!found) return false;
    // An explicit play drops whatever was queued, whereas playQueued with PlayNow leaves the queue
    // to continue afterwards.
    queue_.clear();
    return startClip(std::string(name), found);
}

void Animation::playQueued(std::string_view name, QueueMode mode) {
    if (!getClip(name)) return;
    if (mode == QueueMode::PlayNow || !isPlaying()) {
        startClip(std::string(name), getClip(name));
        return;
    }
    queue_.emplace_back(name);
}

void Animation::stop() {
    queue_.clear();
    playing_.clear();
    if (graph_.IsValid()) graph_.Destroy();
    graph_ = {};
    node_ = {};
}

// No valid node counts as finished. The Default mode defers to the clip, so a non-looping clip of
// length 2 ends once its time reaches 2. Looping modes and ClampForever do not end by themselves.
bool Animation::finished() const {
    if (!node_.IsValid()) return true;
    auto played = node_.GetAnimationClip();
    const bool loops = wrapMode == WrapMode::Default
                           ? played->isLooping()
                           : (wrapMode == WrapMode::Loop || wrapMode == WrapMode::PingPong);
    return !loops && wrapMode != WrapMode::ClampForever && node_.GetTime() >= played->length();
}

bool Animation::isPlaying() const {
    return !playing_.empty() && !finished();
}
bool Animation::isPlaying(std::string_view name) const {
    return playing_ == name && isPlaying();
}
double Animation::time() const {
    return node_.IsValid() ? node_.GetTime() : 0.0;
}

void Animation::onEnable() {
    // onDisable clears playing_, so the clip starts from the beginning each time the component is
    // enabled again.
    if (playAutomatically && clip && playing_.empty()) play();
}

void Animation::onDisable() {
    stop();
}

void Animation::update() {
    if (playing_.empty() || !finished()) return;
    if (queue_.empty()) {
        playing_.clear();
        return;
    }
    // Copied because erasing the first element would invalidate a reference to it.
    std::string next = queue_.front();
    queue_.erase(queue_.begin());
    startClip(next, getClip(next));
}

QELT_REFLECT(Animation) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<QueueMode>(
        "QueueMode", {{"CompleteOthers", QueueMode::CompleteOthers}, {"PlayNow", QueueMode::PlayNow}});
    cls.field("clip", &Animation::clip);
    cls.field("playAutomatically", &Animation::playAutomatically);
    cls.field("wrapMode", &Animation::wrapMode);
    cls.property("isPlaying", [](const Animation& a) { return a.isPlaying(); });
    cls.method("AddClip", &Animation::addClip);
    cls.method("RemoveClip", &Animation::removeClip);
    cls.method("GetClip", &Animation::getClip);
    cls.method("GetClipCount", &Animation::getClipCount);
    // The lambdas pick one overload each. For PlayQueued the shorter form also applies the default
    // mode, which a member pointer would not carry.
    cls.method("Play", [](Animation& a) { return a.play(); });
    cls.method("Play", [](Animation& a, const std::string& name) { return a.play(name); });
    cls.method("PlayQueued", [](Animation& a, const std::string& name) { a.playQueued(name); });
    cls.method("PlayQueued",
               [](Animation& a, const std::string& name, QueueMode mode) { a.playQueued(name, mode); });
    cls.method("Stop", &Animation::stop);
    cls.method("IsPlaying", [](const Animation& a, const std::string& name) { return a.isPlaying(name); });
}

}  // namespace qelt
