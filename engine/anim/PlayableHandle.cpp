/*
 * Carries out the operations on node, output and graph handles against the records that the
 * current AnimationSystem holds. A handle stores just a slot and a version, so copies of it reach
 * the same record, and even the setters can be const. Calls first resolve their handle through the
 * system's checked lookup, which throws when nothing lives there, then read or edit the record;
 * the plain lookup gives null instead and serves the validity tests and the links between nodes.
 * Edits to weights, wiring or graph scheduling are reported to the system through its change
 * calls. The registration blocks at the end offer part of these operations to scripts.
 */
#include "engine/anim/PlayableHandle.h"

#include <limits>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/AvatarMask.h"
#include "engine/anim/NotificationReceiver.h"
#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

// Looked up anew on each call, so no handle keeps a pointer to the system.
AnimationSystem& sys() {
    return AnimationSystem::current();
}
PlayableNode& nodeOf(const PlayableHandle& h) {
    return sys().checked(h);
}
AnimationSystem::Output& outputOf(const PlayableOutputHandle& h) {
    return sys().checked(h);
}

// Gives a reference into the node's own input list, so it must not be held across anything that
// resizes that list. A stale handle throws before the index is looked at.
PlayableInput& inputOf(const PlayableHandle& h, int index) {
    PlayableNode& n = nodeOf(h);
    if (index < 0 || index >= static_cast<int>(n.inputs.size()))
        throw std::out_of_range("input index out of range");
    return n.inputs[index];
}

// Layer settings live in a list parallel to the inputs, with layer i describing input i. The index
// is checked against the inputs, not the layers, because the layer list may still be shorter.
PlayableLayer& layerOf(const PlayableHandle& h, unsigned index) {
    PlayableNode& n = nodeOf(h);
    if (n.kind != PlayableKind::LayerMixer) throw std::invalid_argument("the node is not a layer mixer");
    if (index >= n.inputs.size()) throw std::out_of_range("layer index out of range");
    // Catches the layer list up on demand, even when the caller merely reads. With 3 inputs and 1
    // layer, asking for layer 2 first grows the list to 3 default-filled entries; without this the
    // access below would run past its end.
    if (n.layers.size() < n.inputs.size()) n.layers.resize(n.inputs.size());
    return n.layers[index];
}

// Guards the clip-only accessors: the fields exist on every node record, so the kind has to be
// tested here to refuse a mixer or controller node.
PlayableNode& clipNodeOf(const PlayableHandle& h) {
    PlayableNode& n = nodeOf(h);
    if (n.kind != PlayableKind::Clip) throw std::invalid_argument("the node is not a clip node");
    return n;
}

// Sets the time of a node and, as long as each node on the way propagates, of everything feeding
// it. Sources receive the same t, with no scaling by speed or shift by delay.
void setTimeDeep(const PlayableHandle& h, double t, int depth) {
    PlayableNode* n = sys().node(h);
    // An unconnected or destroyed source ends its branch quietly. The depth limit stops the
    // recursion should the links form a loop; the starting node is depth 0, so nodes down to depth
    // 64 are still set.
    if (!n || depth > 64) return;
    // Both times move together, so the jump leaves no gap between previous and current time that
    // could pass for played time.
    n->time = n->previousTime = t;
    // Recomputed both ways: with a duration of 2, seeking to 2 marks the node done and seeking
    // back to 1.5 clears it again.
    n->done = t >= n->duration;
    n->eventsFromStart = true;
    // The node itself has already been moved at this point; the flag holds back its inputs alone.
    if (!n->propagateSetTime) return;
    for (std::size_t i = 0; i < n->inputs.size(); ++i)
        setTimeDeep(sys().node(h)->inputs[i].source, t, depth + 1);
}

}  // namespace

// ---- nodes --------------------------------------------------------------------------------

bool PlayableHandle::IsValid() const noexcept {
    // The engine is tested first so that the system is not asked for when no engine exists. This
    // makes the call usable during shutdown, where the other methods would need a running system.
    auto* engine = Engine::currentOrNull();
    return engine && sys().node(*this) != nullptr;
}

// The node record keeps the plain slot of its graph; the system turns that into a full handle with
// the matching version.
PlayableGraph PlayableHandle::GetGraph() const {
    return sys().graphHandle(nodeOf(*this).graph);
}

void PlayableHandle::Destroy() const {
    sys().destroyNode(*this);
}

// Appends a port and returns its index, for example 2 on a node that had two inputs. A null source
// leaves the new port open, with its weight already stored. The connect result is not passed on,
// so the returned index says that the port exists, not that it is linked.
int PlayableHandle::AddInput(const PlayableHandle& source, int sourceOutputIndex, float weight) const {
    PlayableNode& n = nodeOf(*this);
    n.inputs.push_back(PlayableInput{{}, 0, weight});
    // Keeps one layer entry for each input, the pairing that layerOf relies on.
    if (n.kind == PlayableKind::LayerMixer) n.layers.resize(n.inputs.size());
    const int port = static_cast<int>(n.inputs.size() - 1);
    // Reported before connecting, so a port added without a source is announced too.
    sys().structureChanged(n.graph);
    if (!source.IsNull()) sys().connect(source, sourceOutputIndex, *this, port);
    return port;
}

// The port must already exist, or inputOf throws before anything changes. The weight is written
// ahead of the link and is not rolled back here when connect returns false.
bool PlayableHandle::ConnectInput(int inputIndex, const PlayableHandle& source, int sourceOutputIndex,
                                  float weight) const {
    PlayableInput& in = inputOf(*this, inputIndex);
    in.weight = weight;
    sys().weightChanged();
    return sys().connect(source, sourceOutputIndex, *this, inputIndex);
}

void PlayableHandle::DisconnectInput(int inputPort) const {
    // Called for its check alone: a stale handle throws here before the disconnect is attempted.
    nodeOf(*this);
    sys().disconnect(*this, inputPort);
}

// Returns a null handle for a port outside the range, for an open port and for one whose source
// has been destroyed, so callers never receive a stale handle from it.
PlayableHandle PlayableHandle::GetInput(int inputPort) const {
    const PlayableNode& n = nodeOf(*this);
    if (inputPort < 0 || inputPort >= static_cast<int>(n.inputs.size())) return {};
    return sys().node(n.inputs[inputPort].source) ? n.inputs[inputPort].source : PlayableHandle{};
}

// Mirrors GetInput on the other side: the destination is looked up again, and a destroyed one
// comes back as null.
PlayableHandle PlayableHandle::GetOutput(int outputPort) const {
    const PlayableNode& n = nodeOf(*this);
    if (outputPort < 0 || outputPort >= static_cast<int>(n.outputs.size())) return {};
    return sys().node(n.outputs[outputPort].destination) ? n.outputs[outputPort].destination
                                                         : PlayableHandle{};
}

int PlayableHandle::GetInputCount() const {
    return static_cast<int>(nodeOf(*this).inputs.size());
}

// Shrinking unlinks the dropped ports before cutting the list, so that sources are not left
// pointing at inputs that no longer exist. Going from 4 inputs to 2 disconnects ports 2 and 3;
// growing skips the loop and adds default ports. A negative count is treated as 0.
void PlayableHandle::SetInputCount(int count) const {
    PlayableNode& n = nodeOf(*this);
    count = std::max(0, count);
    for (int port = count; port < static_cast<int>(n.inputs.size()); ++port) sys().disconnect(*this, port);
    // Resolved again because the disconnect calls work on the system's records in between.
    PlayableNode& same = nodeOf(*this);
    same.inputs.resize(count);
    if (same.kind == PlayableKind::LayerMixer) same.layers.resize(count);
    sys().structureChanged(same.graph);
}

int PlayableHandle::GetOutputCount() const {
    return static_cast<int>(nodeOf(*this).outputs.size());
}

// A link is undone from its receiving end, so each dropped output disconnects the input port it
// feeds. Outputs that lead to no living node need nothing undone.
void PlayableHandle::SetOutputCount(int count) const {
    PlayableNode& n = nodeOf(*this);
    count = std::max(0, count);
    for (int port = count; port < static_cast<int>(n.outputs.size()); ++port) {
        // Copied by value, since disconnecting may change the very entry being read.
        const PlayableLink link = n.outputs[port];
        if (sys().node(link.destination)) sys().disconnect(link.destination, link.port);
    }
    nodeOf(*this).outputs.resize(count);
}

float PlayableHandle::GetInputWeight(int inputIndex) const {
    return inputOf(*this, inputIndex).weight;
}
void PlayableHandle::SetInputWeight(int inputIndex, float weight) const {
    inputOf(*this, inputIndex).weight = weight;
    sys().weightChanged();
}

// Changes the first port fed by this source and stops, so a source wired to two ports has just the
// lower one altered.
void PlayableHandle::SetInputWeight(const PlayableHandle& input, float weight) const {
    PlayableNode& n = nodeOf(*this);
    for (PlayableInput& in : n.inputs)
        if (in.source == input && !input.IsNull()) {
            in.weight = weight;
            sys().weightChanged();
            return;
        }
}

double PlayableHandle::GetDuration() const {
    return nodeOf(*this).duration;
}
void PlayableHandle::SetDuration(double seconds) const {
    PlayableNode& n = nodeOf(*this);
    n.duration = seconds;
    // The done flag follows the new end at once. At time 2, a duration of 1.5 makes the node done
    // and a duration of 3 makes it not done, whatever SetDone had stored before.
    n.done = n.time >= seconds;
}
double PlayableHandle::GetDelay() const {
    return nodeOf(*this).delay;
}
void PlayableHandle::SetDelay(double seconds) const {
    nodeOf(*this).delay = seconds;
}
bool PlayableHandle::IsDelayed() const {
    return nodeOf(*this).delay > 0.0;
}
float PlayableHandle::GetLeadTime() const {
    return nodeOf(*this).leadTime;
}
void PlayableHandle::SetLeadTime(float value) const {
    nodeOf(*this).leadTime = value;
}
double PlayableHandle::GetTime() const {
    return nodeOf(*this).time;
}
void PlayableHandle::SetTime(double seconds) const {
    // The recursion ignores missing nodes, so this check is what makes a stale handle throw here
    // as it does in the other setters.
    nodeOf(*this);
    setTimeDeep(*this, seconds, 0);
}
// Equals GetTime right after SetTime, which writes both values.
double PlayableHandle::GetPreviousTime() const {
    return nodeOf(*this).previousTime;
}
double PlayableHandle::GetSpeed() const {
    return nodeOf(*this).speed;
}
void PlayableHandle::SetSpeed(double speed) const {
    nodeOf(*this).speed = speed;
}
bool PlayableHandle::GetPropagateSetTime() const {
    return nodeOf(*this).propagateSetTime;
}
void PlayableHandle::SetPropagateSetTime(bool value) const {
    nodeOf(*this).propagateSetTime = value;
}
PlayableTraversalMode PlayableHandle::GetTraversalMode() const {
    return nodeOf(*this).traversal;
}
void PlayableHandle::SetTraversalMode(PlayableTraversalMode mode) const {
    PlayableNode& n = nodeOf(*this);
    n.traversal = mode;
    sys().structureChanged(n.graph);
}
PlayState PlayableHandle::GetPlayState() const {
    return nodeOf(*this).playState;
}
// Affects this node's state alone; neither its inputs nor the playing flag of the graph is
// touched.
void PlayableHandle::Play() const {
    nodeOf(*this).playState = PlayState::Playing;
}
void PlayableHandle::Pause() const {
    nodeOf(*this).playState = PlayState::Paused;
}
bool PlayableHandle::IsDone() const {
    return nodeOf(*this).done;
}
// Writes the flag directly, and it lasts only until something recomputes it; SetTime and
// SetDuration both do.
void PlayableHandle::SetDone(bool done) const {
    nodeOf(*this).done = done;
}
void PlayableHandle::SetAnimatedProperties(const std::shared_ptr<AnimationClip>& clip) const {
    nodeOf(*this).animatedProperties = clip;
}

std::shared_ptr<AnimationClip> PlayableHandle::GetAnimationClip() const {
    return clipNodeOf(*this).clip;
}
bool PlayableHandle::GetApplyFootIK() const {
    return clipNodeOf(*this).applyFootIK;
}
void PlayableHandle::SetApplyFootIK(bool value) const {
    clipNodeOf(*this).applyFootIK = value;
}
bool PlayableHandle::GetApplyPlayableIK() const {
    return clipNodeOf(*this).applyPlayableIK;
}
void PlayableHandle::SetApplyPlayableIK(bool value) const {
    clipNodeOf(*this).applyPlayableIK = value;
}
// The index is unsigned, so a negative value passed in turns into a huge one and fails the range
// check in layerOf.
bool PlayableHandle::IsLayerAdditive(unsigned layerIndex) const {
    return layerOf(*this, layerIndex).additive;
}
void PlayableHandle::SetLayerAdditive(unsigned layerIndex, bool value) const {
    layerOf(*this, layerIndex).additive = value;
}
void PlayableHandle::SetLayerMaskFromAvatarMask(unsigned layerIndex,
                                                const std::shared_ptr<AvatarMask>& mask) const {
    // A missing mask is refused before the handle is even resolved, so this method cannot be used
    // to clear a layer's mask.
    if (!mask) throw std::invalid_argument("mask");
    layerOf(*this, layerIndex).mask = mask;
}

// ---- outputs ------------------------------------------------------------------------------

bool PlayableOutputHandle::IsOutputValid() const noexcept {
    return Engine::currentOrNull() && sys().output(*this) != nullptr;
}
// Outputs may drive any Behaviour, as CreateOutputFor allows, so the result is null both when
// there is no target and when the target is not an Animator.
Animator* PlayableOutputHandle::GetTarget() const {
    return dynamic_cast<Animator*>(outputOf(*this).target.get());
}
void PlayableOutputHandle::SetTarget(Animator* target) const {
    // Goes through the system instead of assigning the field, so that the system takes part in the
    // change of target.
    sys().retarget(outputOf(*this), target);
}
PlayableHandle PlayableOutputHandle::GetSourcePlayable() const {
    const auto& o = outputOf(*this);
    // A source destroyed since it was set is reported as null, though the output record still
    // holds the old handle.
    return sys().node(o.source) ? o.source : PlayableHandle{};
}
// The source is stored without being checked, and the link is kept on the output record alone: the
// node's own outputs list does not learn of it. That is why a node feeding an output can still
// count as a root of the graph.
void PlayableOutputHandle::SetSourcePlayable(const PlayableHandle& source, int port) const {
    auto& o = outputOf(*this);
    o.source = source;
    o.sourcePort = port;
    sys().structureChanged(o.graph);
}
int PlayableOutputHandle::GetSourceOutputPort() const {
    return outputOf(*this).sourcePort;
}
void PlayableOutputHandle::SetSourceOutputPort(int port) const {
    outputOf(*this).sourcePort = port;
}
float PlayableOutputHandle::GetWeight() const {
    return outputOf(*this).weight;
}
void PlayableOutputHandle::SetWeight(float weight) const {
    outputOf(*this).weight = weight;
    sys().weightChanged();
}
Object* PlayableOutputHandle::GetUserData() const {
    return outputOf(*this).userData.get();
}
void PlayableOutputHandle::SetUserData(Object* value) const {
    outputOf(*this).userData = value;
}
Object* PlayableOutputHandle::GetReferenceObject() const {
    return outputOf(*this).referenceObject.get();
}
void PlayableOutputHandle::SetReferenceObject(Object* value) const {
    outputOf(*this).referenceObject = value;
}
void PlayableOutputHandle::AddNotificationReceiver(
    const std::shared_ptr<NotificationReceiver>& receiver) const {
    auto& o = outputOf(*this);
    // Null receivers and ones already present are ignored, so adding twice still leaves a single
    // entry and one removal is enough.
    if (receiver && std::find(o.receivers.begin(), o.receivers.end(), receiver) == o.receivers.end())
        o.receivers.push_back(receiver);
}
void PlayableOutputHandle::RemoveNotificationReceiver(
    const std::shared_ptr<NotificationReceiver>& receiver) const {
    std::erase(outputOf(*this).receivers, receiver);
}
// Returns a copy, so a caller can add or remove receivers while walking the result.
std::vector<std::shared_ptr<NotificationReceiver>> PlayableOutputHandle::GetNotificationReceivers() const {
    return outputOf(*this).receivers;
}
void PlayableOutputHandle::PushNotification(const PlayableHandle& origin,
                                            const std::shared_ptr<Notification>& notification,
                                            Object* context) const {
    // Nothing is delivered here: the message waits in the output's queue, and the call below tells
    // the system that one is pending.
    outputOf(*this).notifications.push_back({origin, notification, context});
    sys().notificationQueued();
}

// ---- graphs -------------------------------------------------------------------------------

PlayableGraph PlayableGraph::Create(const std::string& name) {
    return sys().createGraph(name);
}
bool PlayableGraph::IsValid() const noexcept {
    return Engine::currentOrNull() && sys().graph(*this) != nullptr;
}
void PlayableGraph::Destroy() const {
    sys().destroyGraph(*this);
}
void PlayableGraph::Play() const {
    sys().checked(*this).playing = true;
    sys().scheduleChanged();
}
// Clears only the graph's playing flag; nodes keep their time, play state and done flag, so a
// later Play goes on from there.
void PlayableGraph::Stop() const {
    sys().checked(*this).playing = false;
    sys().scheduleChanged();
}
bool PlayableGraph::IsPlaying() const {
    return sys().checked(*this).playing;
}
// Looks only at the nodes feeding the outputs directly, not at nodes deeper in the graph. An
// output with no living source does not hold the graph back, and a graph without outputs is done.
bool PlayableGraph::IsDone() const {
    const auto& g = sys().checked(*this);
    for (std::uint32_t o : g.outputs) {
        PlayableNode* n = sys().node(sys().checked(sys().outputHandle(o)).source);
        if (n && !n->done) return false;
    }
    return true;
}
void PlayableGraph::Evaluate(float deltaTime) const {
    sys().evaluate(*this, deltaTime);
}
DirectorUpdateMode PlayableGraph::GetTimeUpdateMode() const {
    return sys().checked(*this).mode;
}
void PlayableGraph::SetTimeUpdateMode(DirectorUpdateMode mode) const {
    sys().checked(*this).mode = mode;
    sys().scheduleChanged();
}
std::string PlayableGraph::GetEditorName() const {
    return sys().checked(*this).name;
}
int PlayableGraph::GetPlayableCount() const {
    return static_cast<int>(sys().checked(*this).nodes.size());
}
int PlayableGraph::GetOutputCount() const {
    return static_cast<int>(sys().checked(*this).outputs.size());
}
// A root is a node with no output leading to a living node. In a graph where two clips feed one
// mixer, the clips are fed onward and the mixer is the single root.
int PlayableGraph::GetRootPlayableCount() const {
    int count = 0;
    for (std::uint32_t n : sys().checked(*this).nodes) {
        const PlayableNode& node = sys().checked(sys().nodeHandle(n));
        bool fed = false;
        for (const PlayableLink& l : node.outputs) fed = fed || sys().node(l.destination);
        count += fed ? 0 : 1;
    }
    return count;
}
// Counts roots in the order of the graph's node list, with the same test as GetRootPlayableCount.
// An index that is negative or too large gives a null handle.
PlayableHandle PlayableGraph::GetRootPlayable(int index) const {
    int at = 0;
    for (std::uint32_t n : sys().checked(*this).nodes) {
        const PlayableHandle h = sys().nodeHandle(n);
        bool fed = false;
        for (const PlayableLink& l : sys().checked(h).outputs) fed = fed || sys().node(l.destination);
        // The counter advances only for roots, since the first test cuts the expression short for
        // other nodes. With nodes A (not a root), B and C (roots), index 1 passes B at count 0 and
        // returns C.
        if (!fed && at++ == index) return h;
    }
    return {};
}
PlayableOutputHandle PlayableGraph::GetOutput(int index) const {
    const auto& outs = sys().checked(*this).outputs;
    if (index < 0 || index >= static_cast<int>(outs.size())) return {};
    return sys().outputHandle(outs[index]);
}
void PlayableGraph::DestroySubgraph(const PlayableHandle& node) const {
    // Makes a stale graph handle throw before the node is touched. The other edits below that take
    // a node or output handle begin the same way.
    sys().checked(*this);
    sys().destroySubgraph(node);
}
void PlayableGraph::DestroyPlayable(const PlayableHandle& node) const {
    sys().checked(*this);
    sys().destroyNode(node);
}
void PlayableGraph::DestroyOutput(const PlayableOutputHandle& output) const {
    sys().checked(*this);
    sys().destroyOutput(output);
}
bool PlayableGraph::Connect(const PlayableHandle& source, int sourceOutputPort,
                            const PlayableHandle& destination, int destinationInputPort) const {
    sys().checked(*this);
    return sys().connect(source, sourceOutputPort, destination, destinationInputPort);
}
void PlayableGraph::Disconnect(const PlayableHandle& node, int inputPort) const {
    sys().checked(*this);
    sys().disconnect(node, inputPort);
}

PlayableHandle PlayableGraph::CreatePlayable(int inputCount) const {
    return sys().createNode(*this, PlayableKind::Generic, inputCount);
}
// The duration is taken from the clip once, at creation. A null clip is accepted and leaves the
// duration at the node's default.
PlayableHandle PlayableGraph::CreateClipPlayable(const std::shared_ptr<AnimationClip>& clip) const {
    PlayableHandle h = sys().createNode(*this, PlayableKind::Clip, 0);
    PlayableNode& n = sys().checked(h);
    n.clip = clip;
    if (clip) n.duration = clip->length();
    return h;
}
PlayableHandle PlayableGraph::CreateMixerPlayable(int inputCount, bool normalizeWeights) const {
    PlayableHandle h = sys().createNode(*this, PlayableKind::Mixer, inputCount);
    sys().checked(h).normalizeWeights = normalizeWeights;
    return h;
}
PlayableHandle PlayableGraph::CreateLayerMixerPlayable(int inputCount) const {
    return sys().createNode(*this, PlayableKind::LayerMixer, inputCount);
}
// Each node gets a runtime of its own, held by unique_ptr, while the controller passed in is
// shared. Several nodes can therefore play one controller without sharing their progress.
PlayableHandle PlayableGraph::CreateControllerPlayable(
    const std::shared_ptr<AnimatorController>& controller) const {
    PlayableHandle h = sys().createNode(*this, PlayableKind::Controller, 0);
    PlayableNode& n = sys().checked(h);
    n.controller = std::make_unique<ControllerRuntime>();
    n.controller->controller = controller;
    return h;
}
PlayableOutputHandle PlayableGraph::CreateAnimationOutput(const std::string& name, Animator* target) const {
    return sys().createOutput(*this, name, target);
}
// Differs from CreateAnimationOutput only in the target type it accepts; both create the same sort
// of output.
PlayableOutputHandle PlayableGraph::CreateOutputFor(const std::string& name, Behaviour* target) const {
    return sys().createOutput(*this, name, target);
}

// ---- registration -------------------------------------------------------------------------

QELT_REFLECT_ENUM(PlayState, "PlayState") {
    e.value("Paused", PlayState::Paused);
    e.value("Playing", PlayState::Playing);
}

QELT_REFLECT_ENUM(PlayableTraversalMode, "PlayableTraversalMode") {
    e.value("Mix", PlayableTraversalMode::Mix);
    e.value("Passthrough", PlayableTraversalMode::Passthrough);
}

QELT_REFLECT_ENUM(DirectorUpdateMode, "DirectorUpdateMode") {
    e.value("DSPClock", DirectorUpdateMode::DSPClock);
    e.value("GameTime", DirectorUpdateMode::GameTime);
    e.value("UnscaledGameTime", DirectorUpdateMode::UnscaledGameTime);
    e.value("Manual", DirectorUpdateMode::Manual);
}

// Scripts hold these handles as plain values, so a script's copy can go stale like any other and
// should be tested with IsValid.
QELT_REFLECT(PlayableHandle) {
    cls.valueConstructor<>();
    cls.staticProperty("Null", [] { return PlayableHandle::Null(); });
    cls.method("IsNull", &PlayableHandle::IsNull);
    cls.method("IsValid", &PlayableHandle::IsValid);
    cls.method("Destroy", &PlayableHandle::Destroy);
    cls.method("GetGraph", &PlayableHandle::GetGraph);
    cls.method("GetTime", &PlayableHandle::GetTime);
    cls.method("SetTime", &PlayableHandle::SetTime);
    cls.method("GetSpeed", &PlayableHandle::GetSpeed);
    cls.method("SetSpeed", &PlayableHandle::SetSpeed);
    cls.method("GetDuration", &PlayableHandle::GetDuration);
    cls.method("SetDuration", &PlayableHandle::SetDuration);
    cls.method("IsDone", &PlayableHandle::IsDone);
    cls.method("GetPlayState", &PlayableHandle::GetPlayState);
    cls.method("Play", &PlayableHandle::Play);
    cls.method("Pause", &PlayableHandle::Pause);
    cls.method("GetInputCount", &PlayableHandle::GetInputCount);
    cls.method("GetInput", &PlayableHandle::GetInput);
    cls.method("GetInputWeight", &PlayableHandle::GetInputWeight);
    // Equality is a friend operator and has no member to point at, so a lambda wraps it. It
    // compares slot and version, so a handle to a destroyed node does not equal one to its
    // successor in the slot.
    cls.method("Equals", [](const PlayableHandle& a, const PlayableHandle& b) { return a == b; });
}

QELT_REFLECT(PlayableOutputHandle) {
    cls.valueConstructor<>();
    cls.method("IsOutputNull", &PlayableOutputHandle::IsOutputNull);
    cls.method("IsOutputValid", &PlayableOutputHandle::IsOutputValid);
    cls.method("GetSourcePlayable", &PlayableOutputHandle::GetSourcePlayable);
    cls.method("GetTarget", &PlayableOutputHandle::GetTarget);
}

QELT_REFLECT(PlayableGraph) {
    cls.valueConstructor<>();
    // Default arguments are not part of a function pointer's type, so the form without a name
    // needs a lambda of its own. Evaluate below is registered twice for the same reason, the short
    // form passing a step of 0 seconds.
    cls.staticMethod("Create", [] { return PlayableGraph::Create(); });
    cls.staticMethod("Create", [](const std::string& name) { return PlayableGraph::Create(name); });
    cls.method("IsValid", &PlayableGraph::IsValid);
    cls.method("Destroy", &PlayableGraph::Destroy);
    cls.method("Play", &PlayableGraph::Play);
    cls.method("Stop", &PlayableGraph::Stop);
    cls.method("IsPlaying", &PlayableGraph::IsPlaying);
    cls.method("IsDone", &PlayableGraph::IsDone);
    cls.method("Evaluate", [](const PlayableGraph& g) { g.Evaluate(); });
    cls.method("Evaluate", [](const PlayableGraph& g, float dt) { g.Evaluate(dt); });
    cls.method("GetTimeUpdateMode", &PlayableGraph::GetTimeUpdateMode);
    cls.method("SetTimeUpdateMode", &PlayableGraph::SetTimeUpdateMode);
    cls.method("GetEditorName", &PlayableGraph::GetEditorName);
    cls.method("GetPlayableCount", &PlayableGraph::GetPlayableCount);
    cls.method("GetOutputCount", &PlayableGraph::GetOutputCount);
    cls.method("GetRootPlayableCount", &PlayableGraph::GetRootPlayableCount);
    cls.method("GetRootPlayable", &PlayableGraph::GetRootPlayable);
    cls.method("GetOutput", &PlayableGraph::GetOutput);
    cls.method("DestroySubgraph", &PlayableGraph::DestroySubgraph);
    cls.method("DestroyPlayable", &PlayableGraph::DestroyPlayable);
    cls.method("DestroyOutput", &PlayableGraph::DestroyOutput);
    cls.method("Connect", &PlayableGraph::Connect);
    cls.method("Disconnect", &PlayableGraph::Disconnect);
}

}  // namespace qelt
