/*
 * Drives the Animator from a single mixer whose ports hold the added sources, with one port
 * switched in at a time. A play request looks the source up by name; if that fails, a node is
 * created, filed under a port by AddPlayable and played through PlayIndex. _playableDic maps ports
 * to nodes and _playableNameDic maps names to ports, so a removal has to clear both, which
 * RemoveDic does. Init must have built the graph and mixer before anything is added or played.
 */
#include "src/playables/PlayableControllerAndClip.h"

#include "engine/anim/Animator.h"
#include "engine/core/CompositeFormat.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/diagnostics/Log.h"

namespace qelt {

void PlayableControllerAndClip::awake() {
    Animator* animator = getComponent<Animator>();
    _animator = animator ? animator : gameObject()->addComponent<Animator>();
    Init();
}

void PlayableControllerAndClip::onDestroy() {
    if (_graph.IsValid()) _graph.Destroy();
}

void PlayableControllerAndClip::Init() {
    // A second graph would leave _mix and the filed nodes belonging to the old one, so a repeat
    // call does nothing.
    if (_graph.IsValid()) return;
    _graph = PlayableGraph::Create(gameObject()->name());
    PlayableOutputHandle output = _graph.CreateAnimationOutput("Animation", _animator.get());
    // The mixer starts with 0 inputs; AddPlayable grows it as sources arrive.
    _mix = _graph.CreateMixerPlayable(0, true);
    output.SetSourcePlayable(_mix);
    _graph.Play();
}

void PlayableControllerAndClip::PlayController(const std::shared_ptr<AnimatorController>& controller) {
    if (!controller) return;
    // The name alone identifies a source: a different controller with a name already listed plays
    // the node filed earlier. PlayName also fails when that node is no longer valid, and then a
    // fresh one is added.
    if (!PlayName(controller->name())) AddControllerPlayable(controller);
}

void PlayableControllerAndClip::PlayClip(const std::shared_ptr<AnimationClip>& clip) {
    if (!clip) return;
    if (!PlayName(clip->name())) AddClipPlayable(clip);
}

bool PlayableControllerAndClip::PlayName(const std::string& name) {
    int* index = findName(name);
    // The port is passed by value, so PlayIndex may reset the name entry this pointer leads into.
    return index ? PlayIndex(*index) : false;
}

bool PlayableControllerAndClip::PlayIndex(int index) {
    // Asking for the current port succeeds without reconnecting anything.
    if (index == _nowPlayIndex) return true;
    if (!_playableDic.contains(index) || !IsPlayableValid(index)) return false;
    _mix.ConnectInput(index, _playableDic[index], 0, 1.0f);
    // On the first play _nowPlayIndex is -1, which is no key in the map, so nothing is
    // disconnected.
    if (_playableDic.contains(_nowPlayIndex)) _mix.DisconnectInput(_nowPlayIndex);
    _nowPlayIndex = index;
    NowPlayable = std::to_string(index);
    return true;
}

void PlayableControllerAndClip::AddControllerPlayable(const std::shared_ptr<AnimatorController>& controller) {
    AddPlayable(controller->name(), _graph.CreateControllerPlayable(controller));
}

void PlayableControllerAndClip::AddClipPlayable(const std::shared_ptr<AnimationClip>& clip) {
    AddPlayable(clip->name(), _graph.CreateClipPlayable(clip));
}

void PlayableControllerAndClip::AddPlayable(const std::string& name, const PlayableHandle& node) {
    const int n = _mix.GetInputCount();
    for (int i = 0; i < n; ++i) {
        // The lowest free port is reused: with ports 0 and 2 filed out of three, the new node goes
        // to 1.
        if (_playableDic.contains(i)) continue;
        _playableDic[i] = node;
        placeName(name, i);
        UpdateString();
        PlayIndex(i);
        return;
    }
    _mix.AddInput(node, 0, 1.0f);
    // AddInput is used here to create port n. Unplugging it again leaves the port idle like the
    // others, and PlayIndex then makes the connection and drops the previous one.
    _mix.DisconnectInput(n);
    _playableDic[n] = node;
    placeName(name, n);
    UpdateString();
    PlayIndex(n);
}

bool PlayableControllerAndClip::IsPlayableValid(int index) {
    auto it = _playableDic.find(index);
    if (it != _playableDic.end() && it->second.IsValid()) return true;
    // This check also cleans up: a dead or absent node loses its map entry and its name.
    RemoveDic(index);
    return false;
}

void PlayableControllerAndClip::RemovePlayable(const std::string& name) {
    if (int* index = findName(name)) RemovePlayable(*index);
}

void PlayableControllerAndClip::RemovePlayable(int index) {
    if (index == _nowPlayIndex) {
        Log::Error("不能移除正在播放的Playable");
        return;
    }
    auto it = _playableDic.find(index);
    if (it == _playableDic.end()) return;
    // The node is destroyed while the map still holds its handle; erasing the entry afterwards is
    // what marks the port as free.
    if (it->second.IsValid()) _graph.DestroySubgraph(it->second);
    RemoveDic(index);
    UpdateString();
}

void PlayableControllerAndClip::RemoveDic(int index) {
    _playableDic.erase(index);
    for (std::size_t i = 0; i < _playableNameDic.size(); ++i)
        if (_playableNameDic[i] && _playableNameDic[i]->second == index) {
            _playableNameDic[i].reset();
            // The slot is kept as a hole rather than erased, so the other names keep their
            // positions.
            _nameHoles.push_back(i);
            return;
        }
}

void PlayableControllerAndClip::UpdateString() {
    std::string text;
    // Doubled braces print as single ones: "Idle" on port 0 and "Run" on port 1 give
    // {0,Idle}{1,Run}.
    for (const auto& entry : _playableNameDic)
        if (entry) text += CompositeFormat::Format("{{{0},{1}}}", entry->second, entry->first);
    Playables = text;
}

// The pointer leads into the vector, so use it before a name is added or removed.
int* PlayableControllerAndClip::findName(const std::string& name) {
    for (auto& entry : _playableNameDic)
        if (entry && entry->first == name) return &entry->second;
    return nullptr;
}

void PlayableControllerAndClip::placeName(const std::string& name, int index) {
    // A known name keeps its position and is pointed at the new port; its earlier port is then
    // reachable by index only.
    if (int* existing = findName(name)) {
        *existing = index;
        return;
    }
    if (!_nameHoles.empty()) {
        // If slots 0 and then 2 were emptied, the next new name goes into 2.
        _playableNameDic[_nameHoles.back()] = std::make_pair(name, index);
        _nameHoles.pop_back();
        return;
    }
    _playableNameDic.emplace_back(std::make_pair(name, index));
}

QELT_REFLECT(PlayableControllerAndClip) {
    using P = PlayableControllerAndClip;
    cls.base<Behaviour>();
    cls.component();
    cls.field("TestIndex", &P::TestIndex);
    cls.field("TestController", &P::TestController);
    cls.field("TestClip", &P::TestClip);
    cls.field("Playables", &P::Playables);
    cls.field("NowPlayable", &P::NowPlayable);
    cls.method("Init", &P::Init);
    cls.method("PlayController", &P::PlayController);
    cls.method("PlayClip", &P::PlayClip);
    cls.method("PlayName", &P::PlayName);
    cls.method("PlayIndex", &P::PlayIndex);
    cls.method("AddControllerPlayable", &P::AddControllerPlayable);
    cls.method("AddClipPlayable", &P::AddClipPlayable);
    cls.method("AddPlayable", &P::AddPlayable);
    cls.method("IsPlayableValid", &P::IsPlayableValid);
    // The casts choose between the two overloads, whose address would otherwise be ambiguous.
    cls.method("RemovePlayable", static_cast<void (P::*)(const std::string&)>(&P::RemovePlayable));
    cls.method("RemovePlayable", static_cast<void (P::*)(int)>(&P::RemovePlayable));
    cls.method("RemoveDic", &P::RemoveDic);
    cls.method("UpdateString", &P::UpdateString);
    cls.method("TestSetController", &P::TestSetController);
    cls.method("TestSetClip", &P::TestSetClip);
    cls.method("TestPlayIndex", &P::TestPlayIndex);
    cls.method("TestRemoveIndex", &P::TestRemoveIndex);
}

}  // namespace qelt
