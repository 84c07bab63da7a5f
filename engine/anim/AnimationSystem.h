#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/AnimationBindings.h"
#include "engine/anim/PlayableHandle.h"
#include "engine/anim/PlayableNode.h"
#include "engine/math/AnimationCurve.h"

namespace qelt {

class Engine;
class AnimationClip;
class Animator;
class GameObject;
struct AnimationEvent;

// The animation graphs of one engine: the storage behind the graph, node and output handles, and
// the per-frame pass (at the animation stage) that advances every playing graph, applies its
// outputs to their targets and then delivers the clip events and notifications that pass raised.
class AnimationSystem {
public:
    struct Graph {
        std::uint32_t version = 1;
        bool alive = false;
        bool playing = false;
        DirectorUpdateMode mode = DirectorUpdateMode::GameTime;
        std::string name;
        std::vector<std::uint32_t> nodes;
        std::vector<std::uint32_t> outputs;
        std::uint64_t structure = 1;  // bumped by every change of nodes, links or outputs
    };
    // One node of an output's tree as a flat pass visits it, parents before children.
    struct Step {
        std::uint32_t node = 0, version = 0;
        std::int32_t parent = -1;  // the step of the node this one feeds, -1 for the output's source
        std::uint32_t input = 0;   // the parent's input port it is plugged into
        const AnimationClip* clip = nullptr;
        unsigned revision = 0;  // the clip's revision when its slots were bound
        std::uint32_t slotsBegin = 0, slotsEnd = 0;
        // Per pass: the time step it advanced by (NaN when it did not), its weight in the pose and,
        // for a mixer, the sum of its input weights. Kept here so a step is one cache line.
        double delta = 0.0;
        float weight = 0.0f, total = 0.0f;
        // The loop a looping clip is in: [cycleStart, cycleStart + cycleLength) maps to the clip's
        // [0, length), so most frames fold the time with a subtraction.
        double cycleStart = 0.0;
        float cycleLength = -1.0f;
    };
    struct Output {
        std::uint32_t version = 1;
        std::uint32_t graph = 0;
        bool alive = false;
        std::string name;
        Ref<Behaviour> target;
        PlayableHandle source;
        int sourcePort = 0;
        float weight = 1.0f;
        Ref<Object> userData, referenceObject;
        std::vector<std::shared_ptr<NotificationReceiver>> receivers;
        struct Pending {
            PlayableHandle origin;
            std::shared_ptr<Notification> notification;
            Ref<Object> context;
        };
        std::vector<Pending> notifications;
        AnimationBindings bindings;
        GameObject* boundRoot = nullptr;
        std::vector<float> sums, weights;
        Animator* animator = nullptr;  // the target as a controller, cast once when it is set

        // The tree under `source`, flattened once per structure: mixers and clips only take the flat
        // pass, anything else (layers, state machines, pass-through, shared nodes) the general one.
        std::vector<Step> steps;
        std::vector<int> stepSlots;
        std::uint64_t compiledAt = 0;
        bool flat = false, slotsBound = false;
    };

    // The pass over the common graph (one output over mixers and clips) reads only these flat
    // arrays, shared by every such graph and rebuilt when any graph changes: per node of the tree
    // its parent, the input weight it reads and its clip's curves with the slots they feed; per
    // output the target, the transforms it sets and the slots' bound values.
    struct FlatStep {
        std::uint32_t node = 0;
        std::int16_t parent = -1;  // within the run
        bool events = false;       // the clip has events
        // Its share of the parent's weight (see FlatWeight), and its weight in this frame's pose.
        float share = 0.0f, weight = 0.0f;
        // Null for a mixer and for a clip destroyed before the arrays were built: the node only
        // advances. Watched, so a change to it rebuilds the arrays before the next frame.
        const AnimationClip* clip = nullptr;
        // The loop a looping clip is in: times in [cycleStart, cycleStart + cycleLength) map to the
        // clip's [0, length) by a subtraction; -inf makes the next frame fold the time afresh.
        double cycleStart = 0.0;
        float cycleLength = -std::numeric_limits<float>::infinity();
        float time = 0.0f;  // the clip time this frame samples
    };
    // Where a step's share comes from, beside it in its own array as only weight changes read it:
    // the input weight it reads, over the sum of the parent's input weights for a normalising mixer.
    struct FlatWeight {
        const float* input = nullptr;
        float total = 0.0f;      // for a mixer, the sum of its input weights
        bool normalize = false;  // a mixer that normalises its input weights
    };
    // One curve of one clip step, feeding one slot; a run's channels are sorted by slot.
    struct FlatChannel {
        AnimationCurve::Segment segment;  // where the last frame sampled
        std::uint32_t step = 0;           // in flatSteps_
        std::uint32_t curve = 0;          // in the step's clip
    };
    // A run is scheduled only while its target is active and enabled, and the target is watched:
    // a change of that, or its destruction, builds the arrays again. A tree or pose too big for the
    // counts takes the general pass.
    struct FlatRun {
        const Animator* animator = nullptr;
        std::uint32_t output = 0;
        std::uint32_t stepsBegin = 0, writesBegin = 0, othersBegin = 0, slotsBegin = 0;
        std::uint16_t steps = 0, writes = 0, others = 0, slots = 0;
        // The output's weight and the controller's speed (1 without one), copied when either changes.
        float weight = 1.0f, speed = 1.0f;
    };
    struct Scheduled {
        std::uint32_t graph = 0;
        std::int32_t run = -1;  // -1: the general pass
        bool unscaled = false;  // the graph runs on unscaled time
    };

    explicit AnimationSystem(Engine& engine);
    ~AnimationSystem();
    AnimationSystem(const AnimationSystem&) = delete;
    AnimationSystem& operator=(const AnimationSystem&) = delete;

    // The system of the current engine, made (and hooked into its animation stage) on first use.
    static AnimationSystem& current();

    PlayableGraph createGraph(std::string name);
    Graph* graph(const PlayableGraph& handle) noexcept;
    Graph& checked(const PlayableGraph& handle);
    void destroyGraph(const PlayableGraph& handle);

    PlayableHandle createNode(const PlayableGraph& graph, PlayableKind kind, int inputCount);
    PlayableNode* node(const PlayableHandle& handle) noexcept;
    PlayableNode& checked(const PlayableHandle& handle);
    void destroyNode(const PlayableHandle& handle);
    void destroySubgraph(const PlayableHandle& handle);
    // Plugs source's output port into destination's input port; false when either is taken or missing.
    bool connect(const PlayableHandle& source, int sourcePort, const PlayableHandle& destination,
                 int destinationPort);
    void disconnect(const PlayableHandle& destination, int port);

    PlayableOutputHandle createOutput(const PlayableGraph& graph, std::string name, Behaviour* target);
    Output* output(const PlayableOutputHandle& handle) noexcept;
    Output& checked(const PlayableOutputHandle& handle);
    void destroyOutput(const PlayableOutputHandle& handle);
    PlayableOutputHandle outputHandle(std::uint32_t index) const noexcept;
    PlayableHandle nodeHandle(std::uint32_t index) const noexcept;
    PlayableGraph graphHandle(std::uint32_t index) const noexcept;

    // Advances and applies one graph now, then delivers what it raised.
    void evaluate(const PlayableGraph& graph, double deltaTime);
    // The state-machine nodes that feed the outputs targeting `target` (parameters go to them).
    void controllersOf(const Behaviour* target, std::vector<PlayableNode*>& out);

    std::size_t liveGraphCount() const noexcept;
    // Tells the graph's outputs to flatten their trees again before the next pass.
    void structureChanged(std::uint32_t graphIndex) noexcept;
    // Tells the pass that which graphs run, or how, changed (play, stop, update mode).
    void scheduleChanged() noexcept { ++layout_; }
    // An input or output weight changed: the flat pass reads its copies of them again.
    void weightChanged() noexcept { ++weights_; }
    // A notification waits on some output.
    void notificationQueued() noexcept { notificationsQueued_ = true; }
    // Sets the output's target and the controller it drives.
    void retarget(Output& output, Behaviour* target);

private:
    void frame();
    void advanceGraph(Graph& graph, double deltaTime);
    void applyGraph(Graph& graph);
    void advance(const PlayableHandle& handle, double deltaTime);
    void advanceController(PlayableNode& node, double deltaTime);
    void sample(const PlayableHandle& handle, float weight, Output& out, std::vector<float>& sums,
                std::vector<float>& weights, const AvatarMask* mask, int depth);
    void sampleClip(const AnimationClip& clip, double localTime, double previousTime, bool fromStart,
                    int wrap, float weight, Output& out, std::vector<float>& sums,
                    std::vector<float>& weights, const AvatarMask* mask);
    void prepare(const PlayableHandle& handle, Output& out, int depth);
    void compile(Output& out, const Graph& graph);
    bool compileSlots(Output& out);
    void advanceStep(Output& out, std::size_t step, double deltaTime);
    void advanceFlat(Output& out, double deltaTime);
    void sampleFlat(Output& out, bool advancing, double deltaTime);
    bool runSingleFlat(Graph& graph, double deltaTime);
    void schedule();
    bool addFlatRun(std::uint32_t graphIndex);
    std::size_t runFlatBatch(std::size_t first, double scaled, double unscaled);
    void advanceRun(const FlatRun& run, double deltaTime);
    void sampleRuns(std::uint32_t slotsBegin, std::uint32_t slotsEnd) noexcept;
    void writeRun(const FlatRun& run);
    static double foldFlat(const AnimationClip& clip, const PlayableNode& n, FlatStep& step) noexcept;
    void copyWeights() noexcept;
    static double clipTime(const AnimationClip& clip, double localTime, int wrap) noexcept;
    // clipTime for a node, folding a looping clip with a subtraction while the node stays in the
    // loop it was in last frame ([cycleStart, cycleStart + cycleLength), kept by the caller).
    static double foldedClipTime(const AnimationClip& clip, const PlayableNode& n, double& cycleStart,
                                 float& cycleLength) noexcept;
    void queueEvents(const std::shared_ptr<AnimationClip>& clip, double from, double to, bool fromStart,
                     int wrap, Output& out);
    void deliver();
    std::vector<float>& scratch(int depth, int which, std::size_t size);

    Engine& engine_;
    std::vector<Graph> graphs_;
    std::vector<PlayableNode> nodes_;
    std::vector<Output> outputs_;
    std::vector<std::uint32_t> freeGraphs_, freeNodes_, freeOutputs_;
    std::uint64_t evaluation_ = 0;

    struct PendingEvent {
        std::shared_ptr<ObjectLifeline> target;
        std::shared_ptr<AnimationClip> clip;
        std::size_t index;
    };
    std::vector<PendingEvent> events_, delivering_;
    std::vector<std::uint32_t> notifyOutputs_;
    std::deque<std::vector<float>>
        scratch_;  // deeper layer mixers grow it while outer ones hold their buffers
    std::uint64_t weights_ = 1, weightsAt_ = 0;
    std::uint64_t layout_ = 1, scheduledAt_ = 0;  // layout_ is bumped by every change the schedule depends on
    std::vector<Scheduled> schedule_;
    std::vector<FlatRun> runs_;
    std::vector<FlatStep> flatSteps_;
    std::vector<FlatWeight> flatWeights_;  // beside flatSteps_
    std::vector<FlatChannel> flatChannels_;
    std::vector<AnimationBindings::TransformWrite> flatWrites_;
    std::vector<int> flatOthers_;
    std::vector<float> flatDefaults_, flatValues_, flatHas_;
    std::vector<std::pair<std::uint32_t, FlatChannel>> channelScratch_;
    std::vector<std::uint32_t> flatSlotEnds_;
    std::vector<double> stepDeltas_;     // per step of the run being advanced, the time step it took  // per
                                         // slot, the end of its channels in flatChannels_
    std::uint64_t clipChangesAt_ = 0;    // AnimationClip::watchedChanges() when the arrays were built
    std::uint64_t targetChangesAt_ = 0;  // ObjectLifeline::watchedChanges then
    std::uint64_t speedsAt_ = 0;         // Animator::speedChanges() when the speeds were copied
    bool notificationsQueued_ = false;
    std::vector<PlayableHandle> walk_;
    bool delivering_Now = false;
};

// Calls the method named by the event on every component of `target` whose registered class has it,
// passing what its one parameter takes (the record, its text, float, int or object, or nothing).
// False when no component has such a method.
bool deliverAnimationEvent(GameObject& target, const AnimationEvent& event);

}  // namespace qelt
