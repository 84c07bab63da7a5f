/*
 * Plays graphs of animation nodes: a frame advances node times, samples clips into weighted sums
 * per property slot, writes the results to the target objects, then delivers the events and
 * notifications gathered on the way. Graphs, nodes and outputs sit in vectors and are named by
 * index and version, so a handle to a destroyed one is recognised. A graph runs through flat
 * arrays batched with others, through a single flat walk, or through a recursion that handles all
 * node kinds. A structure counter per graph and one shared layout counter tell when compiled steps
 * and flat arrays are stale.
 */
#include "engine/anim/AnimationSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimationEvent.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/AvatarMask.h"
#include "engine/anim/NotificationReceiver.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/AnimationCurve.h"

namespace qelt {

namespace {

// Hands out the most recently freed slot, else grows the vector. A reused slot still holds its old
// contents, version included, so the caller has to reset it. Growing may move the items, so
// references into the vector must be taken after this call. The first call on an empty vector adds
// two items and returns 1.
template <class T>
std::uint32_t allocate(std::vector<T>& items, std::vector<std::uint32_t>& free) {
    if (!free.empty()) {
        std::uint32_t i = free.back();
        free.pop_back();
        return i;
    }
    if (items.empty()) items.emplace_back();  // slot 0 is the null handle
    items.emplace_back();
    return static_cast<std::uint32_t>(items.size() - 1);
}

// All parameters are stored as floats: If and IfNot test for non-zero and zero, and Equals and
// NotEqual compare exactly, without a tolerance. The parameter index is not checked here, so
// `params` must already have the controller's size, which advanceController() sees to first.
bool conditionHolds(const AnimatorController::Condition& c, const std::vector<float>& params) {
    const float v = params[c.parameter];
    switch (c.mode) {
        case AnimatorConditionMode::If:
            return v != 0.0f;
        case AnimatorConditionMode::IfNot:
            return v == 0.0f;
        case AnimatorConditionMode::Greater:
            return v > c.threshold;
        case AnimatorConditionMode::Less:
            return v < c.threshold;
        case AnimatorConditionMode::Equals:
            return v == c.threshold;
        case AnimatorConditionMode::NotEqual:
            return v != c.threshold;
    }
    return false;
}

}  // namespace

InvalidPlayableError::InvalidPlayableError()
    : std::invalid_argument("The Playable is invalid. It has either been Disposed or was never created.") {}

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
    // deliver() swaps these two queues, so both get the same starting capacity.
    events_.reserve(64);
    delivering_.reserve(64);
}

AnimationSystem::~AnimationSystem() = default;

AnimationSystem& AnimationSystem::current() {
    // Owned by its stage hook, so it goes with the engine's frame loop; the weak reference tells a
    // later engine (even one at the same address) to make its own.
    static Engine* owner = nullptr;
    static std::weak_ptr<AnimationSystem> system;
    Engine& engine = Engine::current();
    // Both tests are needed: an expired reference means the frame loop has let the system go, and
    // a different owner means another engine is now current.
    if (auto live = system.lock(); live && owner == &engine) return *live;
    auto made = std::make_shared<AnimationSystem>(engine);
    // The callback holds the only strong reference that outlives this call, so the system lives
    // exactly as long as the callback does.
    engine.frameLoop().stage(FrameStage::Animation).add([made] { made->frame(); });
    owner = &engine;
    system = made;
    return *made;
}

// ---- graphs -------------------------------------------------------------------------------

PlayableGraph AnimationSystem::createGraph(std::string name) {
    // The new graph starts stopped and on game time. Its version is left as destroyGraph() raised
    // it, which keeps handles to the slot's earlier graph invalid.
    std::uint32_t i = allocate(graphs_, freeGraphs_);
    Graph& g = graphs_[i];
    g.alive = true;
    g.playing = false;
    g.mode = DirectorUpdateMode::GameTime;
    g.name = std::move(name);
    g.nodes.clear();
    g.outputs.clear();
    ++layout_;
    return PlayableGraph{i, g.version};
}

// Index 0 is the null handle, and a version that differs means the slot was freed since the handle
// was made. The pointer is good until createGraph() grows the vector.
AnimationSystem::Graph* AnimationSystem::graph(const PlayableGraph& h) noexcept {
    if (h.index == 0 || h.index >= graphs_.size()) return nullptr;
    Graph& g = graphs_[h.index];
    return g.alive && g.version == h.version ? &g : nullptr;
}

AnimationSystem::Graph& AnimationSystem::checked(const PlayableGraph& h) {
    if (Graph* g = graph(h)) return *g;
    throw InvalidPlayableError();
}

void AnimationSystem::destroyGraph(const PlayableGraph& h) {
    Graph& g = checked(h);
    // Both loops walk copies, because destroyNode() and destroyOutput() erase from the graph's own
    // lists while they run.
    for (std::uint32_t n : std::vector<std::uint32_t>(g.nodes)) destroyNode(nodeHandle(n));
    for (std::uint32_t o : std::vector<std::uint32_t>(g.outputs)) destroyOutput(outputHandle(o));
    g.alive = false;
    // Raising the version is what turns the remaining copies of this handle stale, even after the
    // slot is taken again.
    ++g.version;
    freeGraphs_.push_back(h.index);
    ++layout_;
}

// Only the range is checked here; whether the graph is alive is left to graph().
PlayableGraph AnimationSystem::graphHandle(std::uint32_t index) const noexcept {
    return index < graphs_.size() ? PlayableGraph{index, graphs_[index].version} : PlayableGraph{};
}

std::size_t AnimationSystem::liveGraphCount() const noexcept {
    std::size_t n = 0;
    for (const Graph& g : graphs_) n += g.alive ? 1 : 0;
    return n;
}

// ---- nodes --------------------------------------------------------------------------------

PlayableHandle AnimationSystem::createNode(const PlayableGraph& graphHandle, PlayableKind kind,
                                           int inputCount) {
    // The graph is checked before a slot is taken, so a stale handle throws without using one up.
    Graph& g = checked(graphHandle);
    std::uint32_t i = allocate(nodes_, freeNodes_);
    PlayableNode& n = nodes_[i];
    // The version is carried across the reset. If it went back to its initial value, an old handle
    // to this slot could match the new node.
    const std::uint32_t version = n.version;
    n = PlayableNode{};
    n.version = version;
    n.alive = true;
    n.graph = graphHandle.index;
    n.kind = kind;
    // A negative count gives a node without inputs. Each node begins with one output port, so it
    // can feed one input.
    n.inputs.resize(std::max(0, inputCount));
    n.outputs.resize(1);
    // Layer settings run parallel to the inputs: layer i belongs to input i.
    if (kind == PlayableKind::LayerMixer) n.layers.resize(n.inputs.size());
    g.nodes.push_back(i);
    structureChanged(graphHandle.index);  // also when nodes_ grew: the flat pass points into it
    return PlayableHandle{i, version};
}

// The lookup that tolerates stale handles; checked() is the one that throws. Pointers it returns
// do not survive a createNode() that grows the vector.
PlayableNode* AnimationSystem::node(const PlayableHandle& h) noexcept {
    if (h.index == 0 || h.index >= nodes_.size()) return nullptr;
    PlayableNode& n = nodes_[h.index];
    return n.alive && n.version == h.version ? &n : nullptr;
}

PlayableNode& AnimationSystem::checked(const PlayableHandle& h) {
    if (PlayableNode* n = node(h)) return *n;
    throw InvalidPlayableError();
}

PlayableHandle AnimationSystem::nodeHandle(std::uint32_t index) const noexcept {
    return index < nodes_.size() ? PlayableHandle{index, nodes_[index].version} : PlayableHandle{};
}

// Detaches the node from its inputs, its consumers and the outputs that play it, before the slot
// is reset. The order matters: disconnect() looks nodes up by handle, and the handle stops
// matching once the version changes.
void AnimationSystem::destroyNode(const PlayableHandle& h) {
    PlayableNode& n = checked(h);
    for (int port = 0; port < static_cast<int>(n.inputs.size()); ++port) disconnect(h, port);
    // A copy again, since disconnect() clears the entries of n.outputs during the loop.
    for (const PlayableLink& link : std::vector<PlayableLink>(n.outputs))
        if (node(link.destination)) disconnect(link.destination, link.port);
    // An output refers to its source by handle only. Clearing it here and marking its graph
    // changed makes the output compile again, now without steps.
    for (Output& o : outputs_)
        if (o.alive && o.source == h) o.source = {}, structureChanged(o.graph);
    std::erase(graphs_[n.graph].nodes, h.index);
    structureChanged(n.graph);
    PlayableNode& dead = nodes_[h.index];
    const std::uint32_t version = dead.version + 1;
    dead = PlayableNode{};
    dead.version = version;
    freeNodes_.push_back(h.index);
}

// Destroys the node and whatever feeds it, directly or through other nodes. The sources are
// collected first, because destroying the node wipes its input list.
void AnimationSystem::destroySubgraph(const PlayableHandle& h) {
    PlayableNode& n = checked(h);
    std::vector<PlayableHandle> feeding;
    for (const PlayableInput& in : n.inputs)
        if (node(in.source)) feeding.push_back(in.source);
    destroyNode(h);
    // Each source is looked up again, since an earlier branch may have destroyed it already.
    // Destroying a node before descending also ends the recursion if links form a ring.
    for (const PlayableHandle& f : feeding)
        if (node(f)) destroySubgraph(f);
}

// Stale handles throw, while a link that cannot be made returns false and changes nothing. Both
// nodes must be in the same graph and both ports free, so replacing a link takes a disconnect()
// first. A port whose other end has been destroyed counts as free.
bool AnimationSystem::connect(const PlayableHandle& source, int sourcePort, const PlayableHandle& destination,
                              int destinationPort) {
    PlayableNode& s = checked(source);
    PlayableNode& d = checked(destination);
    if (s.graph != d.graph) return false;
    if (sourcePort < 0 || sourcePort >= static_cast<int>(s.outputs.size())) return false;
    if (destinationPort < 0 || destinationPort >= static_cast<int>(d.inputs.size())) return false;
    if (node(s.outputs[sourcePort].destination) || node(d.inputs[destinationPort].source)) return false;
    // The link is stored at both ends, and disconnect() relies on that to clear the source's port
    // from the destination's side.
    s.outputs[sourcePort] = PlayableLink{destination, destinationPort};
    structureChanged(s.graph);
    d.inputs[destinationPort].source = source;
    d.inputs[destinationPort].sourcePort = sourcePort;
    return true;
}

// Clears both ends of a link. A port outside the range is ignored, and the input keeps its weight
// for the next source connected to it.
void AnimationSystem::disconnect(const PlayableHandle& destination, int port) {
    PlayableNode& d = checked(destination);
    if (port < 0 || port >= static_cast<int>(d.inputs.size())) return;
    PlayableInput& in = d.inputs[port];
    if (PlayableNode* s = node(in.source))
        if (in.sourcePort >= 0 && in.sourcePort < static_cast<int>(s->outputs.size()))
            s->outputs[in.sourcePort] = {};
    in.source = {};
    in.sourcePort = 0;
    structureChanged(d.graph);
}

// ---- outputs ------------------------------------------------------------------------------

PlayableOutputHandle AnimationSystem::createOutput(const PlayableGraph& graphHandle, std::string name,
                                                   Behaviour* target) {
    Graph& g = checked(graphHandle);
    std::uint32_t i = allocate(outputs_, freeOutputs_);
    Output& o = outputs_[i];
    const std::uint32_t version = o.version;
    o = Output{};
    o.version = version;
    o.alive = true;
    o.graph = graphHandle.index;
    o.name = std::move(name);
    // Goes through retarget() so that the animator pointer and the bound root are set the same way
    // as for a later change of target.
    retarget(o, target);
    g.outputs.push_back(i);
    structureChanged(graphHandle.index);
    return PlayableOutputHandle{i, version};
}

AnimationSystem::Output* AnimationSystem::output(const PlayableOutputHandle& h) noexcept {
    if (h.index == 0 || h.index >= outputs_.size()) return nullptr;
    Output& o = outputs_[h.index];
    return o.alive && o.version == h.version ? &o : nullptr;
}

AnimationSystem::Output& AnimationSystem::checked(const PlayableOutputHandle& h) {
    if (Output* o = output(h)) return *o;
    throw InvalidPlayableError();
}

PlayableOutputHandle AnimationSystem::outputHandle(std::uint32_t index) const noexcept {
    return index < outputs_.size() ? PlayableOutputHandle{index, outputs_[index].version}
                                   : PlayableOutputHandle{};
}

void AnimationSystem::destroyOutput(const PlayableOutputHandle& h) {
    Output& o = checked(h);
    // The graph's list and counters are updated while o.graph is still valid; the reset below
    // wipes it.
    std::erase(graphs_[o.graph].outputs, h.index);
    structureChanged(o.graph);
    const std::uint32_t version = o.version + 1;
    o = Output{};
    o.version = version;
    freeOutputs_.push_back(h.index);
}

// The per-graph counter is compared with an output's compiledAt and makes that output compile
// again. The shared one is compared with scheduledAt_ and has frame() rebuild the flat arrays. A
// change of links therefore costs one compile of the graph concerned and one new schedule for all.
void AnimationSystem::structureChanged(std::uint32_t graphIndex) noexcept {
    if (graphIndex < graphs_.size()) ++graphs_[graphIndex].structure;
    ++layout_;
}

// The animator is null for a target of another kind, which then plays at speed 1. Clearing the
// bound root keeps the flat passes away until applyGraph() has bound the properties to the new
// target's object.
void AnimationSystem::retarget(Output& o, Behaviour* target) {
    o.target = target;
    o.animator = dynamic_cast<Animator*>(target);
    o.boundRoot = nullptr;
    structureChanged(o.graph);
}

// Searches depth first from each output that drives the target and adds each controller node once,
// even when outputs share it. The pointers lead into nodes_, so use them before creating another
// node.
void AnimationSystem::controllersOf(const Behaviour* target, std::vector<PlayableNode*>& out) {
    for (Output& o : outputs_) {
        if (!o.alive || o.target.get() != target) continue;
        walk_.clear();
        walk_.push_back(o.source);
        while (!walk_.empty()) {
            PlayableHandle h = walk_.back();
            walk_.pop_back();
            PlayableNode* n = node(h);
            if (!n) continue;
            if (n->kind == PlayableKind::Controller && std::find(out.begin(), out.end(), n) == out.end())
                out.push_back(n);
            for (const PlayableInput& in : n->inputs) walk_.push_back(in.source);
        }
    }
}

// ---- the pass -----------------------------------------------------------------------------

void AnimationSystem::frame() {
    // Runs each scheduled graph by the fastest route it qualifies for, in slot order, and delivers
    // the collected events only when all poses are written, so handlers see the finished frame.
    const Time& time = engine_.time();
    // Graphs made by what this pass delivers wait for the next frame; a clip changed since the
    // arrays were built has them built again.
    if (clipChangesAt_ != AnimationClip::watchedChanges() ||
        targetChangesAt_ != ObjectLifeline::watchedChanges)
        ++layout_;
    if (scheduledAt_ != layout_) schedule();
    const std::uint64_t layout = layout_;
    const double scaled = time.deltaTime(), unscaled = time.unscaledDeltaTime();
    for (std::size_t e = 0; e < schedule_.size(); ++e) {
        const Scheduled& entry = schedule_[e];
        // A change made during the pass (a property setter that builds a graph or edits a clip) leaves
        // the flat arrays behind, so the rest of the frame takes the general pass, which checks every
        // handle.
        if (entry.run >= 0 && layout == layout_) {
            // Weights and speeds do not move the layout counter, so they are compared before each
            // batch and copied again when a setter changed them in the meantime.
            if (weightsAt_ != weights_ || speedsAt_ != Animator::speedChanges()) copyWeights();
            if (const std::size_t taken = runFlatBatch(e, scaled, unscaled)) {
                // The loop adds one itself: a batch of 32 taken at entry 0 leaves e at 31, and the
                // next turn starts at 32.
                e += taken - 1;
                continue;
            }
        }
        // Looked up by index at each turn, because a property setter run earlier in the frame may
        // have created graphs and moved the vector, or destroyed this one.
        Graph& g = graphs_[entry.graph];
        if (!g.alive) continue;
        const double dt =
            g.mode == DirectorUpdateMode::UnscaledGameTime || g.mode == DirectorUpdateMode::DSPClock
                ? unscaled
                : scaled;
        // runSingleFlat() returns false before it has advanced anything, so the general pair below
        // cannot move a node's time twice.
        if (!runSingleFlat(g, dt)) {
            advanceGraph(g, dt);
            applyGraph(g);
        }
    }
    deliver();
    // The flag lets writeRun() skip its look at the output. It stays set while a live output still
    // holds notifications, for instance one whose target is inactive and was not applied this
    // frame.
    if (notificationsQueued_)
        notificationsQueued_ = std::any_of(outputs_.begin(), outputs_.end(), [](const Output& o) {
            return o.alive && !o.notifications.empty();
        });
}

// Rebuilds the list of graphs to run and the flat arrays behind it from nothing. Runs are appended
// in schedule order, so neighbouring flat entries own neighbouring ranges in the arrays;
// runFlatBatch() depends on this.
void AnimationSystem::schedule() {
    schedule_.clear();
    runs_.clear();
    flatSteps_.clear();
    flatWeights_.clear();
    flatChannels_.clear();
    flatWrites_.clear();
    flatOthers_.clear();
    flatDefaults_.clear();
    flatSlotEnds_.clear();
    for (std::uint32_t i = 1; i < graphs_.size(); ++i) {
        const Graph& g = graphs_[i];
        // Stopped graphs and those in manual mode are left out; evaluate() can still run them.
        if (!g.alive || !g.playing || g.mode == DirectorUpdateMode::Manual) continue;
        const bool unscaledTime =
            g.mode == DirectorUpdateMode::UnscaledGameTime || g.mode == DirectorUpdateMode::DSPClock;
        // addFlatRun() has pushed its run by the time the size is read, so size - 1 is that run's
        // index. An entry of -1 takes the other routes.
        schedule_.push_back(
            Scheduled{i, addFlatRun(i) ? static_cast<std::int32_t>(runs_.size() - 1) : -1, unscaledTime});
    }
    clipChangesAt_ = AnimationClip::watchedChanges();
    targetChangesAt_ = ObjectLifeline::watchedChanges;
    // Binding slots while scheduling bumps the layout; what was bound is in the arrays already.
    scheduledAt_ = layout_;
    copyWeights();
    // stepDeltas_ is refilled from index 0 by each run, so the longest run sets its size. The
    // value and weight buffers cover all slots instead, because a whole batch is sampled before
    // the first run of it is written.
    std::size_t longest = 0;
    for (const FlatRun& r : runs_) longest = std::max<std::size_t>(longest, r.steps);
    stepDeltas_.resize(longest);
    flatValues_.resize(flatDefaults_.size());
    flatHas_.resize(flatDefaults_.size());
}

// Appends the graph's single output to the flat arrays. When it returns false, the arrays have the
// length they had before, since each exit after the first push cuts them back. It needs one output
// with a flat, non-empty tree whose properties are already bound to the target's current object.
bool AnimationSystem::addFlatRun(std::uint32_t gi) {
    Graph& g = graphs_[gi];
    if (g.outputs.size() != 1) return false;
    const std::uint32_t oi = g.outputs.front();
    Output& o = outputs_[oi];
    // Links have changed since the last compile, so the step list may name the wrong nodes.
    if (o.compiledAt != g.structure) compile(o, g);
    Behaviour* target = o.target.get();
    if (!o.flat || o.steps.empty() || !target || !o.boundRoot || o.boundRoot != target->gameObject())
        return false;
    // Watched from now on, so that a change of its activity is seen without asking it every frame.
    o.target.lifeline()->watched = true;
    // Asked after the lifeline is watched, so that an inactive target switched on later leads to a
    // new schedule.
    if (!target->isActiveAndEnabled()) return false;
    // A step stores its parent's index in 16 signed bits, which allows at most 32767 steps.
    if (o.steps.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return false;
    if (!o.slotsBound) compileSlots(o);
    // One call refreshes the revision of each step with a living clip, so the later turns of this
    // loop find nothing left to do.
    for (const Step& st : o.steps)
        if (st.clip && !st.clip->isDestroyed() && st.clip->revision() != st.revision) compileSlots(o);
    FlatRun run;
    run.output = oi;
    run.animator = o.animator;
    run.stepsBegin = static_cast<std::uint32_t>(flatSteps_.size());
    channelScratch_.clear();  // (slot, channel), put in slot order below
    for (const Step& st : o.steps) {
        FlatStep fs;
        FlatWeight fw;
        fs.node = st.node;
        fs.parent = static_cast<std::int16_t>(st.parent);
        if (st.parent >= 0) {
            PlayableNode& p = nodes_[o.steps[st.parent].node];
            // An input index past the parent's ports would give a pointer outside the vector; the
            // steps pushed for this run are taken back and the graph goes another way.
            if (st.input >= p.inputs.size()) {
                flatSteps_.resize(run.stepsBegin);
                flatWeights_.resize(run.stepsBegin);
                return false;
            }
            // Points straight at the parent's input weight, so copyWeights() needs no lookup. The
            // pointer holds only while the nodes and their input lists stay in place, and a change
            // of either has to move the layout counter.
            fw.input = &p.inputs[st.input].weight;
        }
        fw.normalize = nodes_[st.node].normalizeWeights;
        if (st.clip) st.clip->watch();  // its destruction too rebuilds the arrays
        if (st.clip && !st.clip->isDestroyed()) {
            fs.clip = st.clip;
            fs.events = !st.clip->events().empty();
            const auto& curves = st.clip->curves();
            // A slot range and the curve list are walked together, so the shorter one sets the
            // limit.
            const std::size_t count = std::min<std::size_t>(st.slotsEnd - st.slotsBegin, curves.size());
            // A negative slot marks a curve that is not bound and gets no channel. The step stored
            // in a channel counts from the start of flatSteps_, not from the start of the run,
            // because sampleRuns() works across runs.
            for (std::size_t k = 0; k < count; ++k)
                if (const int s = o.stepSlots[st.slotsBegin + k]; s >= 0)
                    channelScratch_.emplace_back(
                        static_cast<std::uint32_t>(s),
                        FlatChannel{.step = static_cast<std::uint32_t>(flatSteps_.size()),
                                    .curve = static_cast<std::uint32_t>(k)});
        }
        flatSteps_.push_back(fs);
        flatWeights_.push_back(fw);
    }
    run.writesBegin = static_cast<std::uint32_t>(flatWrites_.size());
    run.othersBegin = static_cast<std::uint32_t>(flatOthers_.size());
    // The begin offsets are recorded first, so what the plan appends to the two arrays can be
    // counted, and removed again on failure.
    const bool planned = o.bindings.plan(flatWrites_, flatOthers_);
    constexpr std::size_t most = std::numeric_limits<std::uint16_t>::max();
    const std::size_t steps = flatSteps_.size() - run.stepsBegin,
                      writes = flatWrites_.size() - run.writesBegin,
                      others = flatOthers_.size() - run.othersBegin, slots = o.bindings.slotCount();
    // The run keeps these counts in 16 bits. Beyond 65535 they would wrap and the run would cover
    // the wrong ranges.
    if (!planned || steps > most || writes > most || others > most || slots > most) {
        flatSteps_.resize(run.stepsBegin);
        flatWeights_.resize(run.stepsBegin);
        flatWrites_.resize(run.writesBegin);
        flatOthers_.resize(run.othersBegin);
        return false;
    }
    run.steps = static_cast<std::uint16_t>(steps);
    run.writes = static_cast<std::uint16_t>(writes);
    run.others = static_cast<std::uint16_t>(others);
    run.slots = static_cast<std::uint16_t>(slots);
    run.slotsBegin = static_cast<std::uint32_t>(flatDefaults_.size());
    // One default per slot, so a single slot index fits flatDefaults_, flatValues_, flatHas_ and
    // flatSlotEnds_ alike.
    for (std::uint32_t s = 0; s < run.slots; ++s) flatDefaults_.push_back(o.bindings.defaultValue(int(s)));
    // Each slot sums its curves in one go, in the order of the steps, as the general pass does.
    std::stable_sort(channelScratch_.begin(), channelScratch_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t at = 0;
    // Each slot stores where its channels end. With 10 channels from earlier runs, three slots and
    // sorted channels for slots 0, 0 and 2, the ends are 12, 12 and 13; the repeated 12 makes slot
    // 1 empty.
    for (std::uint32_t s = 0; s < run.slots; ++s) {
        for (; at < channelScratch_.size() && channelScratch_[at].first == s; ++at)
            flatChannels_.push_back(channelScratch_[at].second);
        flatSlotEnds_.push_back(static_cast<std::uint32_t>(flatChannels_.size()));
    }
    runs_.push_back(run);
    return true;
}

// Refreshes what the flat pass keeps copies of: output weights, animator speeds and each step's
// share of its parent. The shares do not depend on time, so they are worked out again only after a
// weight or a speed has changed.
void AnimationSystem::copyWeights() noexcept {
    for (FlatRun& run : runs_) {
        run.weight = outputs_[run.output].weight;
        run.speed = run.animator ? run.animator->speed() : 1.0f;
        FlatStep* steps = flatSteps_.data() + run.stepsBegin;
        FlatWeight* from = flatWeights_.data() + run.stepsBegin;
        const std::size_t count = run.steps;
        for (std::size_t i = 0; i < count; ++i) from[i].total = 0.0f;
        // Starts at 1 because step 0 is the root, which has no parent and no input pointer. Only
        // connected inputs have steps, so an empty port adds nothing to the total.
        for (std::size_t i = 1; i < count; ++i) from[steps[i].parent].total += *from[i].input;
        for (std::size_t i = 1; i < count; ++i) {
            const FlatWeight& p = from[steps[i].parent];
            const float iw = *from[i].input;
            // Input weights 1 and 3 under a normalizing parent give the shares 0.25 and 0.75;
            // without normalizing they stay 1 and 3. A total of zero or less also leaves them as
            // they are, which avoids the division.
            steps[i].share = p.normalize && p.total > 0.0f ? iw / p.total : iw;
        }
    }
    // Stamped last, so frame() does not copy again until either counter moves.
    weightsAt_ = weights_;
    speedsAt_ = Animator::speedChanges();
}

// runSingleFlat() over the flat arrays, for consecutive flat runs of the schedule from `first` at
// a time: the same advance, weights, sampling and blend, without a lookup on the way. Each phase
// (advance, sample, write) goes over the whole batch, so the curves of many objects are sampled
// in one loop whose iterations do not wait on each other. A batch ends before a run that cannot
// take the flat pass and after one whose properties call setters, which may change what later runs
// read. Returns the number of entries taken.
std::size_t AnimationSystem::runFlatBatch(std::size_t first, double scaled, double unscaled) {
    constexpr std::size_t batch = 32;
    std::size_t end = first;
    while (end < schedule_.size() && end - first < batch) {
        const Scheduled& entry = schedule_[end];
        if (entry.run < 0) break;
        const FlatRun& run = runs_[entry.run];
        // Advancing while the batch is still being collected is fine: it touches this run's nodes
        // and steps and the event queue, and writes no property.
        advanceRun(run, entry.unscaled ? unscaled : scaled);
        ++end;
        if (run.others) break;
    }
    if (end == first) return 0;
    // Runs that follow each other own adjoining slots, so one range covers the batch: runs
    // beginning at slots 0 and 3, with 3 and 5 slots, are sampled as [0, 8).
    const FlatRun& from = runs_[schedule_[first].run];
    const FlatRun& to = runs_[schedule_[end - 1].run];
    sampleRuns(from.slotsBegin, to.slotsBegin + to.slots);
    for (std::size_t e = first; e < end; ++e) writeRun(runs_[schedule_[e].run]);
    return end - first;
}

// Advances the run's nodes and works out the weight and clip time of each.
void AnimationSystem::advanceRun(const FlatRun& run, double dt) {
    dt *= run.speed;  // 1 without a controller
    PlayableNode* nodes = nodes_.data();
    FlatStep* steps = flatSteps_.data() + run.stepsBegin;
    double* deltas = stepDeltas_.data();  // NaN for a node that did not advance
    const std::size_t stepCount = run.steps;
    for (std::size_t i = 0; i < stepCount; ++i) {
        // Parents come before their inputs, so one walk advances a node and then weighs it.
        FlatStep& st = steps[i];
        PlayableNode& n = nodes[st.node];
        double in;
        float w;
        if (st.parent < 0) {
            in = dt;
            w = run.weight;
        } else {
            const FlatStep& p = steps[st.parent];
            in = deltas[st.parent];
            // A parent without weight silences its inputs. Their times still move on, so they are
            // in step when the weight returns.
            w = p.weight <= 0.0f ? 0.0f : p.weight * st.share;
        }
        // Set before anything else, so a node that is paused or still waiting leaves the mark for
        // its inputs, and they stay put too.
        deltas[i] = std::numeric_limits<double>::quiet_NaN();
        // A node is in one run only, so nothing else advances it in this evaluation and its
        // advancedAt, which only guards shared nodes in the general pass, is left alone.
        const bool visited = !std::isnan(in);
        if (visited) {
            bool runs = n.playState == PlayState::Playing;
            // Time beyond the end of the delay is played, not lost: a delay of 0.03 and a step of
            // 0.05 leave 0.02 to advance by.
            if (runs && n.delay > 0.0) {
                n.delay -= in;
                runs = n.delay <= 0.0;
                if (runs) in = -n.delay, n.delay = 0.0;
            }
            if (runs) {
                // The scaled step is also what the inputs receive, so speeds multiply down the
                // tree.
                const double step = in * n.speed;
                n.previousTime = n.time;
                n.time += step;
                // Marks the node done the first time it reaches its duration; its time goes on
                // counting.
                if (!n.done && n.time >= n.duration) n.done = true;
                deltas[i] = step;
            }
        }
        const AnimationClip* clip = st.clip;
        // A clip at no weight is not sampled: its channels read a weight of zero.
        st.weight = clip && w <= 0.0f ? 0.0f : w;
        // Leaves after the time has advanced but before events are queued, so a clip without
        // weight fires none and its eventsFromStart stays set.
        if (w <= 0.0f || !clip) continue;
        const double time = n.time;
        // While the time stays in the loop cycle found last, a subtraction gives the clip time;
        // foldFlat() is needed only on leaving it.
        st.time = static_cast<float>(time >= st.cycleStart && time < st.cycleStart + st.cycleLength
                                         ? time - st.cycleStart
                                         : foldFlat(*clip, n, st));
        if (visited) {
            if (st.events)
                queueEvents(n.clip, n.previousTime, n.time, n.eventsFromStart, n.wrapOverride,
                            outputs_[run.output]);
            // An event exactly at the starting time may fire on the first sampled advance only;
            // after this the window leaves its start out.
            n.eventsFromStart = false;
        }
    }
}

// Each slot's weighted sum becomes its value: a full weight is averaged, a partial one topped up
// with the bound value. Slots [begin, end) belong to runs that follow each other.
void AnimationSystem::sampleRuns(std::uint32_t begin, std::uint32_t end) noexcept {
    FlatChannel* const channels = flatChannels_.data();
    // A slot's channels begin where those of the slot before it end; for the very first slot that
    // is 0. From here `ch` simply runs on from slot to slot.
    FlatChannel* ch = channels + (begin ? flatSlotEnds_[begin - 1] : 0);
    const FlatStep* steps = flatSteps_.data();
    const std::uint32_t* ends = flatSlotEnds_.data();
    const float* defaults = flatDefaults_.data();
    float* values = flatValues_.data();
    float* has = flatHas_.data();
    for (std::uint32_t s = begin; s < end; ++s) {
        float sum = 0.0f, wt = 0.0f;
        for (FlatChannel* last = channels + ends[s]; ch != last; ++ch) {
            const FlatStep& st = steps[ch->step];
            const float w = st.weight;
            // Skips clips that are faded out, and also those advanceRun() set to weight zero
            // without computing a clip time for them.
            if (w <= 0.0f) continue;
            // The curve itself is needed only when the time has left the segment.
            const float v = ch->segment.contains(st.time)
                                ? AnimationCurve::valueIn(ch->segment, st.time)
                                : st.clip->curves()[ch->curve].curve.evaluate(st.time, ch->segment);
            sum += w * v;
            wt += w;
        }
        // The total weight is kept beside the value, since writeRun() leaves a slot without weight
        // untouched.
        has[s] = wt;
        // x / 1 is x: the usual full weight skips the division.
        values[s] = wt <= 0.0f   ? 0.0f
                    : wt == 1.0f ? sum
                    : wt > 1.0f  ? sum / wt
                                 : sum + (1.0f - wt) * defaults[s];
    }
}

// Writes a sampled run's values: other properties first, then the transforms, in the order the
// bindings write a pose.
void AnimationSystem::writeRun(const FlatRun& run) {
    // Slot numbers in the write lists count from the start of the run, so the shared buffers are
    // shifted to its first slot.
    const float* values = flatValues_.data() + run.slotsBegin;
    const float* has = flatHas_.data() + run.slotsBegin;
    if (run.others) {
        Output& out = outputs_[run.output];
        // A property that no weighted clip drives this frame is not written at all and keeps what
        // it has.
        for (std::uint32_t k = run.othersBegin; k < run.othersBegin + run.others; ++k)
            if (has[flatOthers_[k]] > 0.0f) out.bindings.write(flatOthers_[k], values[flatOthers_[k]]);
        // A setter may have changed a clip the arrays point into, or switched a target off: the rest
        // of the frame takes the general pass.
        if (clipChangesAt_ != AnimationClip::watchedChanges() ||
            targetChangesAt_ != ObjectLifeline::watchedChanges)
            ++layout_;
    }
    for (std::uint32_t k = run.writesBegin; k < run.writesBegin + run.writes; ++k) {
        const AnimationBindings::TransformWrite& wr = flatWrites_[k];
        // The slots of the three position axes. When all three have weight and the owner lives,
        // one call sets the whole position; any other case goes to store(), which gets the weights
        // as well.
        const std::int16_t* p = wr.position;
        if (wr.wholePosition && has[p[0]] > 0.0f && has[p[1]] > 0.0f && has[p[2]] > 0.0f && wr.owner &&
            !wr.owner->destroyed)
            wr.transform->setLocalPosition(Vector3(values[p[0]], values[p[1]], values[p[2]]));
        else
            AnimationBindings::store(wr, values, has);
    }
    // Only noted here, as receivers run arbitrary code; deliver() hands the notifications out
    // after the pass.
    if (notificationsQueued_ && !outputs_[run.output].notifications.empty())
        notifyOutputs_.push_back(run.output);
}

// Folds the node's time into the clip and remembers the cycle for advanceRun(). With a looping
// clip of length 2 and a time of 5, t is 1 and the cycle starts at 4, so times from 4 up to 6 need
// only a subtraction.
double AnimationSystem::foldFlat(const AnimationClip& clip, const PlayableNode& n, FlatStep& st) noexcept {
    // Only a plain loop repeats one mapping; ping-pong and clamped clips fold every frame.
    const bool loop = (n.wrapOverride ? n.wrapOverride : static_cast<int>(clip.wrapMode())) ==
                      static_cast<int>(WrapMode::Loop);
    const float len = clip.length();
    const double t = clipTime(clip, n.time, n.wrapOverride);
    // A clip without length has no cycle to remember, and the cycle must hold the time just
    // folded.
    const bool keep = loop && len > 0.0f && t >= 0.0 && t < len;
    st.cycleStart = keep ? n.time - t : 0.0;
    // Minus infinity makes the range test in advanceRun() fail for any time, so such a clip is
    // folded again each frame.
    st.cycleLength = keep ? len : -std::numeric_limits<float>::infinity();
    return t;
}

// Returns false, with no time advanced and nothing written, when the graph does not fit; the
// caller then falls back to advanceGraph() and applyGraph().
bool AnimationSystem::runSingleFlat(Graph& g, double dt) {
    // The common graph, one output over mixers and clips, advances and samples in a single walk.
    if (g.outputs.size() != 1) return false;
    const std::uint32_t oi = g.outputs.front();
    Output& o = outputs_[oi];
    if (o.compiledAt != g.structure) compile(o, g);
    if (!o.flat) return false;
    Behaviour* target = o.target.get();
    // An inactive target is refused here, not skipped: the general pass still advances its nodes
    // and only leaves out the sampling.
    if (!target || !target->isActiveAndEnabled() || o.steps.empty()) return false;
    GameObject* root = target->gameObject();
    if (o.boundRoot != root) return false;  // the general pass binds it first
    // A fresh number marks the nodes as not yet advanced. It is raised only now that the graph is
    // certain to run.
    ++evaluation_;
    // The animator's speed scales the time once, at the root, and reaches the rest of the tree
    // through the steps.
    sampleFlat(o, true, o.animator ? dt * o.animator->speed() : dt);
    o.bindings.apply(o.sums, o.weights);
    if (!o.notifications.empty()) notifyOutputs_.push_back(oi);
    return true;
}

// Runs one graph at once, whether or not it is playing and whatever its update mode. Called from
// inside a handler, it leaves its events queued, because deliver() does not nest.
void AnimationSystem::evaluate(const PlayableGraph& handle, double deltaTime) {
    Graph& g = checked(handle);
    advanceGraph(g, deltaTime);
    applyGraph(g);
    deliver();
}

void AnimationSystem::advanceGraph(Graph& g, double dt) {
    // One number for all outputs of the graph, so a node reached from two of them advances once.
    ++evaluation_;
    for (std::uint32_t oi : g.outputs) {
        Output& o = outputs_[oi];
        if (o.compiledAt != g.structure) compile(o, g);
        double scaled = dt;
        // The animator is a plain pointer, so it is used only after the target reference has shown
        // that the object still exists.
        if (o.animator && o.target.get()) scaled *= o.animator->speed();
        if (o.flat)
            advanceFlat(o, scaled);
        else if (node(o.source))
            advance(o.source, scaled);
    }
}

// Advances a node and then its inputs by the node's own scaled step. A node that is paused, or
// still inside its delay, holds back everything below it.
void AnimationSystem::advance(const PlayableHandle& h, double dt) {
    PlayableNode* n = node(h);
    if (!n || n->advancedAt == evaluation_) return;
    // Marked before the descent, so a second path to this node returns at once.
    n->advancedAt = evaluation_;
    if (n->playState != PlayState::Playing) return;
    if (n->delay > 0.0) {
        n->delay -= dt;
        if (n->delay > 0.0) return;
        // Whatever the step has left over after the delay is played in this same call.
        dt = -n->delay;
        n->delay = 0.0;
    }
    const double step = dt * n->speed;
    n->previousTime = n->time;
    n->time += step;
    if (!n->done && n->time >= n->duration) n->done = true;
    if (n->kind == PlayableKind::Controller) advanceController(*n, step);
    for (std::size_t i = 0; i < n->inputs.size(); ++i) {
        const PlayableHandle source =
            n->inputs[i].source;  // copied: advancing may not move nodes, but stay safe
        // Inputs get `step`, not `dt`: with dt 0.1, a parent at speed 2 hands down 0.2, and an
        // input at speed 0.5 then moves by 0.1.
        advance(source, step);
        n = &nodes_[h.index];
    }
}

// Moves the state machine one step: bring the runtime in line with an edited asset, advance the
// current state and a running fade, and test the transitions only when no fade is running.
void AnimationSystem::advanceController(PlayableNode& n, double dt) {
    ControllerRuntime& rt = *n.controller;
    const AnimatorController* c = rt.controller.get();
    if (!c || c->isDestroyed() || c->states().empty()) return;
    if (rt.revision != c->revision()) {
        // A changed asset keeps the parameters it still has and restarts from its default state.
        const std::size_t known = rt.parameters.size();
        // Parameters are matched by index: existing values stay, added ones get their default, and
        // surplus ones fall away.
        rt.parameters.resize(c->parameters().size());
        for (std::size_t i = known; i < c->parameters().size(); ++i)
            rt.parameters[i] = c->parameters()[i].defaultValue;
        // A state index that still exists goes on playing. One out of range is replaced by the
        // default state, clamped into the list: with 3 states, a default of 5 becomes 2.
        if (rt.state < 0 || rt.state >= static_cast<int>(c->states().size())) {
            rt.state = std::clamp(c->defaultState(), 0, static_cast<int>(c->states().size()) - 1);
            rt.stateTime = rt.statePrevious = 0.0;
            rt.fromStart = true;
        }
        // A running fade is dropped, as its target index may no longer exist.
        rt.next = -1;
        rt.revision = c->revision();
    }
    const auto& states = c->states();
    auto stateLength = [&](int s) {
        const auto& clip = states[s].clip;
        return clip ? static_cast<double>(clip->length()) : 0.0;
    };
    // State times are kept unwrapped, and the previous one marks the start of the window in which
    // events fire.
    rt.statePrevious = rt.stateTime;
    rt.stateTime += dt * states[rt.state].speed;
    if (rt.next >= 0) {
        rt.nextPrevious = rt.nextTime;
        rt.nextTime += dt * states[rt.next].speed;
        rt.fadeElapsed += dt;
        // The incoming state takes over with its time and event window intact, so its motion
        // continues without a jump. Transitions are not looked at until the next advance.
        if (rt.fadeElapsed >= rt.fadeDuration) {
            rt.state = rt.next;
            rt.stateTime = rt.nextTime;
            rt.statePrevious = rt.nextPrevious;
            rt.fromStart = rt.nextFromStart;
            rt.next = -1;
        }
        return;
    }
    // Tested in list order, and the first one that fits wins, so the order of the list is its
    // priority.
    for (const AnimatorController::Transition& t : c->transitions()) {
        // A negative `from` applies to any state.
        if (t.from >= 0 && t.from != rt.state) continue;
        if (t.from < 0 && t.to == rt.state) continue;  // "Any" does not restart the state it leads to
        // The exit time is measured in clip lengths: 0.75 on a 2-second clip opens at 1.5 seconds.
        // As the time is not wrapped, it stays open in later loops. A negative value means no exit
        // time, and a state without length does not wait.
        if (t.exitTime >= 0.0f) {
            const double len = stateLength(rt.state);
            if (len > 0.0 && rt.stateTime / len < t.exitTime) continue;
        }
        // A transition without conditions holds as soon as its exit time allows.
        bool holds = true;
        for (const auto& cond : t.conditions) holds = holds && conditionHolds(cond, rt.parameters);
        if (!holds) continue;
        // A trigger is used up by the transition it starts.
        for (const auto& cond : t.conditions)
            if (c->parameters()[cond.parameter].type == AnimatorControllerParameterType::Trigger)
                rt.parameters[cond.parameter] = 0.0f;
        // Without a duration the switch is immediate, and the old state gets no more weight from
        // this evaluation on.
        if (t.duration <= 0.0f) {
            rt.state = t.to;
            rt.stateTime = rt.statePrevious = 0.0;
            rt.fromStart = true;
        } else {
            rt.next = t.to;
            rt.nextTime = rt.nextPrevious = 0.0;
            // Lets events placed at time zero of the incoming clip fire on its first sampling.
            rt.nextFromStart = true;
            rt.fadeElapsed = 0.0;
            rt.fadeDuration = t.duration;
        }
        // At most one transition starts per advance, so a chain of open transitions takes several.
        break;
    }
}

// Four buffers per recursion level: depth 2 and buffer 3 give index 11. Nested layer mixers
// therefore do not overwrite each other. Each request zeroes the buffer, so asking twice for the
// same one discards its contents.
std::vector<float>& AnimationSystem::scratch(int depth, int which, std::size_t size) {
    const std::size_t at = static_cast<std::size_t>(depth) * 4 + which;
    if (scratch_.size() <= at) scratch_.resize(at + 1);
    std::vector<float>& v = scratch_[at];
    v.assign(size, 0.0f);
    return v;
}

// Binds the clips the tree could sample, including those of all controller states, before the
// buffers are sized. A slot added later would lie past their end, and sampleClip() would skip it.
void AnimationSystem::prepare(const PlayableHandle& h, Output& out, int depth) {
    PlayableNode* n = node(h);
    if (!n || depth > 64) return;
    if (n->clip && !n->clip->isDestroyed()) out.bindings.slotsOf(*n->clip);
    if (n->controller && n->controller->controller)
        for (const auto& s : n->controller->controller->states())
            if (s.clip) out.bindings.slotsOf(*s.clip);
    for (std::size_t i = 0; i < n->inputs.size(); ++i)
        prepare(nodes_[h.index].inputs[i].source, out, depth + 1);
}

void AnimationSystem::applyGraph(Graph& g) {
    for (std::uint32_t oi : g.outputs) {
        Output& o = outputs_[oi];
        Behaviour* target = o.target.get();
        // Such an output is not sampled, so its clip events for this evaluation are not queued and
        // its notifications stay with it.
        if (!target || !target->isActiveAndEnabled() || !node(o.source)) continue;
        GameObject* root = target->gameObject();
        // First use, or the target now sits on another object: the old bindings lead to the wrong
        // properties and the compiled slots belong to them.
        if (o.boundRoot != root) {
            o.bindings.reset(root);
            o.boundRoot = root;
            o.slotsBound = false;
            ++layout_;  // bound now: the flat pass may take it
        }
        if (o.flat && o.compiledAt == g.structure) {
            // advanceGraph() has moved the times already, so this only samples, and the delta goes
            // unused.
            sampleFlat(o, false, 0.0);
        } else {
            prepare(o.source, o, 0);
            // Read after prepare(), which may have added slots.
            const std::size_t slots = o.bindings.slotCount();
            o.sums.assign(slots, 0.0f);
            o.weights.assign(slots, 0.0f);
            sample(o.source, o.weight, o, o.sums, o.weights, nullptr, 0);
        }
        o.bindings.apply(o.sums, o.weights);
        if (!o.notifications.empty()) notifyOutputs_.push_back(oi);
    }
}

// Flattens the tree into a list, parents before inputs. A mixer over clips A and B becomes mixer
// (parent -1), A (parent 0, input 0) and B (parent 0, input 1). The flat passes rely on this order
// to find a parent's delta and weight ready.
void AnimationSystem::compile(Output& o, const Graph& g) {
    o.compiledAt = g.structure;
    o.steps.clear();
    o.slotsBound = false;
    o.flat = true;
    auto visit = [&](auto& self, const PlayableHandle& h, std::int32_t parent, std::uint32_t input,
                     int depth) -> void {
        PlayableNode* n = node(h);
        if (!n || !o.flat) return;
        // These kinds need more than a weighted sum of their inputs: a state machine, buffers per
        // layer, or a choice of one input.
        const bool general =
            n->kind == PlayableKind::Controller || n->kind == PlayableKind::LayerMixer ||
            (n->kind == PlayableKind::Generic && n->traversal == PlayableTraversalMode::Passthrough);
        // A step has room for one parent and one weight, so a node reached by two paths cannot be
        // flat.
        const bool shared =
            std::any_of(o.steps.begin(), o.steps.end(), [&](const Step& s) { return s.node == h.index; });
        if (general || shared || depth > 64) {
            o.flat = false;
            return;
        }
        const auto at = static_cast<std::int32_t>(o.steps.size());
        Step step;
        step.node = h.index;
        step.version = h.version;
        step.parent = parent;
        step.input = input;
        step.clip = n->kind == PlayableKind::Clip ? n->clip.get() : nullptr;
        o.steps.push_back(step);
        for (std::size_t i = 0; i < nodes_[h.index].inputs.size(); ++i)
            self(self, nodes_[h.index].inputs[i].source, at, static_cast<std::uint32_t>(i), depth + 1);
    };
    visit(visit, o.source, -1, 0, 0);
    // The walk may stop half-way, and a partial list must not be taken for the whole tree. An
    // output without a source stays flat with no steps.
    if (!o.flat) o.steps.clear();
}

// Copies each clip's slots, one per curve, into one list: clips with 3 and 2 curves get the ranges
// [0, 3) and [3, 5). The revision is stored too, which is how a later change of the curves is
// noticed.
bool AnimationSystem::compileSlots(Output& o) {
    ++layout_;  // the slots may have grown
    o.stepSlots.clear();
    for (Step& st : o.steps) {
        st.slotsBegin = st.slotsEnd = static_cast<std::uint32_t>(o.stepSlots.size());
        // A step without a living clip keeps an empty range.
        if (!st.clip || st.clip->isDestroyed()) continue;
        const std::vector<int>& slots = o.bindings.slotsOf(*st.clip);
        o.stepSlots.insert(o.stepSlots.end(), slots.begin(), slots.end());
        st.slotsEnd = static_cast<std::uint32_t>(o.stepSlots.size());
        st.revision = st.clip->revision();
    }
    o.slotsBound = true;
    const std::size_t slots = o.bindings.slotCount();
    // The buffers only grow, and resizing keeps their contents. sampleFlat() may call this in the
    // middle of its sums, which must not be lost.
    if (o.sums.size() < slots) o.sums.resize(slots), o.weights.resize(slots);
    return true;
}

// The flat form of advance(): a step whose parent did not advance (paused, delayed or already
// advanced by another output) leaves its node alone, as the recursion does.
inline void AnimationSystem::advanceStep(Output& o, std::size_t i, double dt) {
    constexpr double skipped = std::numeric_limits<double>::quiet_NaN();
    const Step& st = o.steps[i];
    double in = st.parent < 0 ? dt : o.steps[st.parent].delta;
    PlayableNode& n = nodes_[st.node];
    // NaN comes from a parent that stood still; the second test catches a node that another output
    // of the graph has advanced in this evaluation.
    if (std::isnan(in) || n.advancedAt == evaluation_) {
        o.steps[i].delta = skipped;
        return;
    }
    // Set before the pause and delay tests, as advance() does, so both routes agree on which nodes
    // were reached.
    n.advancedAt = evaluation_;
    if (n.playState != PlayState::Playing) {
        o.steps[i].delta = skipped;
        return;
    }
    if (n.delay > 0.0) {
        n.delay -= in;
        if (n.delay > 0.0) {
            o.steps[i].delta = skipped;
            return;
        }
        in = -n.delay;
        n.delay = 0.0;
    }
    const double step = in * n.speed;
    n.previousTime = n.time;
    n.time += step;
    if (!n.done && n.time >= n.duration) n.done = true;
    o.steps[i].delta = step;
}

// The list order guarantees that a parent's delta is written before its inputs read it.
void AnimationSystem::advanceFlat(Output& o, double dt) {
    for (std::size_t i = 0; i < o.steps.size(); ++i) advanceStep(o, i, dt);
}

// One walk that gives each step its weight and adds the clips' values to the sums. With
// `advancing` set it moves the times as well; applyGraph() passes false because they have moved
// already.
void AnimationSystem::sampleFlat(Output& o, bool advancing, double dt) {
    if (!o.slotsBound) compileSlots(o);
    // Only the slots of this output's clips are summed, so the buffers keep their size between frames.
    std::fill(o.sums.begin(), o.sums.end(), 0.0f);
    std::fill(o.weights.begin(), o.weights.end(), 0.0f);
    for (std::size_t i = 0; i < o.steps.size(); ++i) {
        // Parents come before their inputs, so one walk can advance a node and then sample it.
        if (advancing) advanceStep(o, i, dt);
        Step& st = o.steps[i];
        PlayableNode& n = nodes_[st.node];
        float w = o.weight;
        if (st.parent >= 0) {
            const float pw = o.steps[st.parent].weight;
            const PlayableNode& p = nodes_[o.steps[st.parent].node];
            const float iw = st.input < p.inputs.size() ? p.inputs[st.input].weight : 0.0f;
            const float total = o.steps[st.parent].total;
            // With a parent weight of 0.5 and normalized input weights of 1 and 3, the inputs get
            // 0.125 and 0.375.
            w = pw <= 0.0f ? 0.0f : pw * (p.normalizeWeights && total > 0.0f ? iw / total : iw);
        }
        o.steps[i].weight = w;
        if (w <= 0.0f) continue;
        if (n.kind != PlayableKind::Clip) {
            float total = 0.0f;
            // Summed when the walk reaches the parent, which comes before its inputs need it. When
            // the parent has no weight this is skipped, and its inputs come out at zero without
            // reading the total.
            for (const PlayableInput& in : n.inputs)
                if (node(in.source)) total += in.weight;
            o.steps[i].total = total;
            continue;
        }
        const AnimationClip* clip = st.clip;
        if (!clip || clip->isDestroyed()) continue;
        // Must come before the slot pointer below is taken, because it refills stepSlots and may
        // move it.
        if (clip->revision() != st.revision) compileSlots(o);  // its curves changed: bind them again
        const float ft = static_cast<float>(foldedClipTime(*clip, n, st.cycleStart, st.cycleLength));
        const auto& curves = clip->curves();
        const int* slots = o.stepSlots.data() + st.slotsBegin;
        const std::size_t count = std::min<std::size_t>(st.slotsEnd - st.slotsBegin, curves.size());
        for (std::size_t k = 0; k < count; ++k) {
            const int s = slots[k];
            if (s < 0) continue;
            o.sums[s] += w * curves[k].curve.evaluate(ft);
            // The summed weight lets the bindings tell a full blend from a partial one or none.
            o.weights[s] += w;
        }
        // Events are queued only if the node was reached by this evaluation, so a window left from
        // an earlier one does not fire again.
        if (n.advancedAt == evaluation_) {
            queueEvents(n.clip, n.previousTime, n.time, n.eventsFromStart, n.wrapOverride, o);
            n.eventsFromStart = false;
        }
    }
}

// The counterpart of foldFlat() for sampleFlat(), with the cache kept in the compiled step.
double AnimationSystem::foldedClipTime(const AnimationClip& clip, const PlayableNode& n, double& cycleStart,
                                       float& cycleLength) noexcept {
    // Only a plain loop repeats one mapping; ping-pong and clamped clips fold every frame.
    const bool loop = (n.wrapOverride ? n.wrapOverride : static_cast<int>(clip.wrapMode())) ==
                      static_cast<int>(WrapMode::Loop);
    const float len = clip.length();
    // The length is compared too, because a compiled step survives a change of the clip's length
    // while its cached cycle does not.
    if (loop && len == cycleLength && n.time >= cycleStart && n.time < cycleStart + len)
        return n.time - cycleStart;
    const double t = clipTime(clip, n.time, n.wrapOverride);
    const bool keep = loop && len > 0.0f && t >= 0.0 && t < len;
    cycleStart = keep ? n.time - t : 0.0;
    cycleLength = keep ? len : -1.0f;
    return t;
}

// A `wrap` of 0 uses the clip's own mode; another value overrides it. For a clip of length 2 and a
// time of 5, a looping override gives 1 and a clamping one gives 2. A clip without length is
// sampled at 0, which also avoids dividing by it.
double AnimationSystem::clipTime(const AnimationClip& clip, double localTime, int wrap) noexcept {
    if (wrap == 0) return clip.wrapTime(localTime);
    const double len = clip.length();
    const bool loop =
        wrap == static_cast<int>(WrapMode::Loop) || wrap == static_cast<int>(WrapMode::PingPong);
    return len <= 0.0 ? 0.0
           : loop     ? AnimationClip::loopTime(localTime, len)
                      : std::clamp(localTime, 0.0, len);
}

// The general recursion: each clip adds value times weight to `sums` and the weight to `weights`,
// where `weight` is the product of the weights above it. Branches without weight are cut off, and
// so is anything deeper than 64 levels.
void AnimationSystem::sample(const PlayableHandle& h, float weight, Output& out, std::vector<float>& sums,
                             std::vector<float>& weights, const AvatarMask* mask, int depth) {
    PlayableNode* n = node(h);
    if (!n || weight <= 0.0f || depth > 64) return;
    switch (n->kind) {
        case PlayableKind::Clip:
            if (n->clip && !n->clip->isDestroyed()) {
                sampleClip(*n->clip, n->time, n->previousTime, n->eventsFromStart, n->wrapOverride, weight,
                           out, sums, weights, mask);
                if (n->advancedAt == evaluation_) {
                    queueEvents(n->clip, n->previousTime, n->time, n->eventsFromStart, n->wrapOverride, out);
                    n->eventsFromStart = false;
                }
            }
            return;
        case PlayableKind::Controller: {
            ControllerRuntime& rt = *n->controller;
            const AnimatorController* c = rt.controller.get();
            if (!c || c->isDestroyed() || rt.state < 0 || rt.state >= static_cast<int>(c->states().size()))
                return;
            // The node may be sampled without having advanced; then the event windows are old and
            // must not be queued again.
            const bool fresh = n->advancedAt == evaluation_;
            // A fade 0.1 seconds into a duration of 0.4 blends at 0.25, so the current state
            // weighs 0.75 and the next one 0.25 of the node's weight.
            const float blend = rt.next >= 0 && rt.fadeDuration > 0.0
                                    ? static_cast<float>(rt.fadeElapsed / rt.fadeDuration)
                                    : 0.0f;
            const auto& current = c->states()[rt.state].clip;
            if (current) {
                sampleClip(*current, rt.stateTime, rt.statePrevious, rt.fromStart, 0, weight * (1.0f - blend),
                           out, sums, weights, mask);
                if (fresh) queueEvents(current, rt.statePrevious, rt.stateTime, rt.fromStart, 0, out);
            }
            // Cleared for a state without a clip as well, since its start has passed either way.
            if (fresh) rt.fromStart = false;
            if (rt.next >= 0) {
                const auto& next = c->states()[rt.next].clip;
                if (next) {
                    sampleClip(*next, rt.nextTime, rt.nextPrevious, rt.nextFromStart, 0, weight * blend, out,
                               sums, weights, mask);
                    if (fresh) queueEvents(next, rt.nextPrevious, rt.nextTime, rt.nextFromStart, 0, out);
                }
                if (fresh) rt.nextFromStart = false;
            }
            return;
        }
        case PlayableKind::LayerMixer: {
            const std::size_t slots = sums.size();
            // `value` is the result of the layers so far and `has` tells which slots a layer has
            // touched. Each layer is first sampled into buffers of its own and then laid over
            // them.
            std::vector<float>& value = scratch(depth, 0, slots);
            std::vector<float>& has = scratch(depth, 1, slots);
            for (std::size_t layer = 0; layer < n->inputs.size(); ++layer) {
                n = &nodes_[h.index];
                const PlayableInput in = n->inputs[layer];
                if (!node(in.source) || in.weight <= 0.0f) continue;
                const PlayableLayer settings = layer < n->layers.size() ? n->layers[layer] : PlayableLayer{};
                std::vector<float>& ls = scratch(depth, 2, slots);
                std::vector<float>& lw = scratch(depth, 3, slots);
                // A layer's own mask replaces the one passed down; the two are not combined.
                const AvatarMask* layerMask = settings.mask ? settings.mask.get() : mask;
                // Sampled at full weight, so `lw` shows how far the layer itself covers a slot;
                // the layer's weight is applied below.
                sample(in.source, 1.0f, out, ls, lw, layerMask, depth + 1);
                for (std::size_t s = 0; s < slots; ++s) {
                    if (lw[s] <= 0.0f) continue;
                    const float def = out.bindings.defaultValue(static_cast<int>(s));
                    // A slot the layer covers partly is filled up with the bound default, the same
                    // rule sampleRuns() uses.
                    const float v = lw[s] >= 1.0f ? ls[s] / lw[s] : ls[s] + (1.0f - lw[s]) * def;
                    // The first layer to touch a slot starts from its default, so a lone layer at
                    // weight 0.5 ends half-way between the default and its value.
                    if (has[s] == 0.0f) value[s] = def, has[s] = 1.0f;
                    // Over a value of 3 with default 1, a layer value of 2 at weight 0.5 gives 3 +
                    // 0.5 * (2 - 1) = 3.5 when additive, and 3 + (2 - 3) * 0.5 = 2.5 otherwise.
                    if (settings.additive)
                        value[s] += in.weight * (v - def);
                    else
                        value[s] += (v - value[s]) * std::min(1.0f, in.weight);
                }
            }
            // Slots no layer touched add no weight, so the mixer leaves them to others or
            // unwritten.
            for (std::size_t s = 0; s < slots; ++s)
                if (has[s] != 0.0f) sums[s] += weight * value[s], weights[s] += weight;
            return;
        }
        case PlayableKind::Mixer:
        case PlayableKind::Generic: {
            float total = 0.0f;
            // Ports without a living source do not count, so the connected inputs alone share the
            // full weight.
            for (const PlayableInput& in : n->inputs)
                if (node(in.source)) total += in.weight;
            const bool normalise = n->normalizeWeights && total > 0.0f;
            const bool passThrough =
                n->traversal == PlayableTraversalMode::Passthrough && n->kind == PlayableKind::Generic;
            for (std::size_t i = 0; i < n->inputs.size(); ++i) {
                const PlayableInput in = nodes_[h.index].inputs[i];
                if (!node(in.source)) continue;
                const float w = passThrough ? 1.0f : normalise ? in.weight / total : in.weight;
                sample(in.source, weight * w, out, sums, weights, mask, depth + 1);
                // Passing through means the first connected input at full weight; the others are
                // not sampled.
                if (passThrough) break;
            }
            return;
        }
    }
}

void AnimationSystem::sampleClip(const AnimationClip& clip, double localTime, double, bool, int wrap,
                                 float weight, Output& out, std::vector<float>& sums,
                                 std::vector<float>& weights, const AvatarMask* mask) {
    if (weight <= 0.0f) return;
    const double t = clipTime(clip, localTime, wrap);
    // One slot for each curve of the clip, so i indexes both lists.
    const std::vector<int>& slots = out.bindings.slotsOf(clip);
    const auto& curves = clip.curves();
    const float ft = static_cast<float>(t);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int s = slots[i];
        // Either the curve is not bound, or its slot was added after the buffers were sized.
        if (s < 0 || static_cast<std::size_t>(s) >= sums.size()) continue;
        if (mask && !out.bindings.allowedBy(s, mask)) continue;
        sums[s] += weight * curves[i].curve.evaluate(ft);
        weights[s] += weight;
    }
}

// Queues the clip events passed between two node times. The window leaves out `from` and includes
// `to`, so successive frames do not fire an event twice; `fromStart` lets in one lying exactly at
// `from`.
void AnimationSystem::queueEvents(const std::shared_ptr<AnimationClip>& clip, double from, double to,
                                  bool fromStart, int wrap, Output& out) {
    const auto& events = clip->events();
    if (events.empty() || !out.target) return;
    // Playing backwards gives a window that runs down; it is turned round, so events fire then
    // too, queued in the clip's order.
    if (to < from) std::swap(from, to);
    const double len = clip->length();
    const bool loop =
        wrap ? (wrap == static_cast<int>(WrapMode::Loop) || wrap == static_cast<int>(WrapMode::PingPong))
             : clip->isLooping();
    auto push = [&](std::size_t i) {
        // The event is kept as an index into the shared clip and the object as its lifeline, and
        // deliver() checks both again before use.
        events_.push_back(PendingEvent{out.target->gameObject()->lifeline(), clip, i});
    };
    // Positions count in unwrapped time. For a loop of length 1 with an event at 0.5 and a window
    // from 0.9 to 1.6, cycle 0 gives 0.5, which is outside, and cycle 1 gives 1.5, which fires.
    auto inWindow = [&](double pos) { return (pos > from || (fromStart && pos == from)) && pos <= to; };
    if (!loop || len <= 0.0) {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (inWindow(events[i].time)) push(i);
        return;
    }
    // Each pass of a looping clip fires its events once, also when a frame spans the loop point.
    for (double cycle = std::floor(from / len); cycle * len <= to; cycle += 1.0)
        for (std::size_t i = 0; i < events.size(); ++i)
            if (inWindow(cycle * len + events[i].time)) push(i);
}

void AnimationSystem::deliver() {
    if (delivering_Now) return;  // events raised by handlers wait for the next pass
    delivering_Now = true;
    // Lowers the flag on each way out, the early return included; otherwise no later pass would
    // deliver anything.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{delivering_Now};
    {
        // What the handlers raise lands in the emptied queue and waits for the next pass.
        delivering_.swap(events_);
        events_.clear();
        for (PendingEvent& e : delivering_) {
            // An earlier handler in this loop may have destroyed the object.
            if (!e.target || e.target->destroyed || !e.target->object) continue;
            // The clip may have lost events since this one was queued.
            if (e.index >= e.clip->events().size()) continue;
            auto* go = static_cast<GameObject*>(e.target->object);
            // Caught for each event, so a handler that throws is logged and the rest are still
            // delivered.
            try {
                deliverAnimationEvent(*go, e.clip->events()[e.index]);
            } catch (...) {
                engine_.logException(std::current_exception());
            }
        }
        delivering_.clear();
        if (notifyOutputs_.empty()) return;
        std::vector<std::uint32_t> notify;
        // Taken out first, so outputs noted while receivers run go to a fresh list.
        notify.swap(notifyOutputs_);
        for (std::uint32_t oi : notify) {
            // Outputs are looked up by index at each use, since a receiver may destroy this one or
            // create others and move the vector.
            if (!outputs_[oi].alive) continue;
            // Moved out before the calls, so a receiver can queue more on the same output. An
            // output listed twice has nothing left the second time.
            auto pending = std::move(outputs_[oi].notifications);
            outputs_[oi].notifications.clear();
            // A copy, so receivers can be added or removed during the loop.
            auto receivers = outputs_[oi].receivers;
            for (auto& p : pending)
                for (auto& r : receivers) {
                    try {
                        if (r) r->notify(p.origin, p.notification, p.context.get());
                    } catch (...) {
                        engine_.logException(std::current_exception());
                    }
                }
        }
    }
}

// Calls the method named by the event on each component of the object that has it, at most once
// per component, and returns whether there was one. Exceptions pass through to the caller and end
// the round, leaving later components uncalled.
bool deliverAnimationEvent(GameObject& target, const AnimationEvent& event) {
    bool received = false;
    std::vector<Component*> components = target.getComponents<Component>();
    for (Component* component : components) {
        // The list was made up front, and a handler called earlier may have destroyed a component
        // in it.
        if (Object::isNull(component)) continue;
        const ClassInfo* info = Registry::instance().classOf(*component);
        const MethodInfo* method = info ? info->findMethod(event.functionName) : nullptr;
        if (!method || method->isStatic()) continue;
        // The method may belong to a base class, whose part of the object can start at another
        // address, so the pointer is converted to the owner's type.
        void* self = info->toBase(ClassInfo::self(static_cast<Object*>(component)), method->owner());
        const Overload* chosen = nullptr;
        Value argument;
        // The first overload with one parameter of a supported type wins and decides which field
        // of the event is passed. One without parameters is only a fallback, wherever it stands in
        // the list; overloads with more parameters are passed over.
        for (const Overload* o : method->overloads()) {
            if (o->arity() == 0) {
                if (!chosen) chosen = o;
                continue;
            }
            if (o->arity() != 1) continue;
            const TypeInfo* type = o->params()[0].type;
            if (type == typeOf<std::shared_ptr<AnimationEvent>>()) {
                // The handler gets a copy, so changing it does not alter the event in the clip.
                argument = Value::box(std::make_shared<AnimationEvent>(event));
            } else if (type->kind == TypeKind::String || type->kind == TypeKind::StringView ||
                       type->kind == TypeKind::CString) {
                argument = Value(event.stringParameter);
            } else if (type == typeOf<float>() || type == typeOf<double>()) {
                argument = Value(event.floatParameter);
            } else if (type == typeOf<int>()) {
                argument = Value(event.intParameter);
            } else if (type->kind == TypeKind::Object) {
                argument = Value(event.objectReferenceParameter);
            } else {
                continue;
            }
            chosen = o;
            break;
        }
        // The name exists here but no overload can take the event, so this component does not
        // count as a receiver.
        if (!chosen) continue;
        received = true;
        if (chosen->arity() == 0)
            chosen->call(self, {});
        else
            chosen->call(self, std::span<const Value>(&argument, 1));
    }
    if (!received)
        Console::current().warning("AnimationEvent '" + event.functionName + "' on " + target.name() +
                                   " has no receiver!");
    return received;
}

}  // namespace qelt
