#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/FrameWake.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/RoutineScheduler.h"

namespace qelt {

class Behaviour;
class Engine;

// Points of the frame where other parts of the engine (web requests, physics, renderer)
// hook their own per-frame work.
enum class FrameStage : int {
    EarlyUpdate = 0,   // after the time update and the main-thread queue, before fixed steps
    FixedStep,         // after the behaviours' fixedUpdate, once per fixed step
    PreUpdate,         // after the fixed steps and start pass, before update
    Animation,         // after update and its routines, before lateUpdate: animation graphs evaluate
    PreRender,         // after lateUpdate, before end-of-frame routines
    FrameEnd,          // after deferred destroys, last thing in the frame
    BetweenFrames,     // in the wait between two paced frames, each time the loop's wake is signalled
    BetweenFramesEnd,  // after the routines resumed in that wake (a presenter shows what they changed)
    Count
};

// Drives one engine frame by frame. The order within a frame:
//  1. time update (and input);
//  2. main-thread queue work;
//  3. EarlyUpdate stage;
//  4. start for new behaviours;
//  5. fixed steps, as many as the accumulated game time asks: fixedUpdate, FixedStep stage,
//     routines waiting for the fixed update;
//  6. start for behaviours made during the fixed steps; PreUpdate stage;
//  7. update;
//  8. routines (next frame, game- and real-time waits, pollables); Animation stage;
//  9. lateUpdate; PreRender stage;
// 10. end-of-frame routines;
// 11. delayed destroys that are due, then freeing of destroyed objects; FrameEnd stage;
// 12. when quit() was called: onApplicationQuit, the quitting event, and the run ends.
// Paced runs start frame 0 at once. In the wait before a later frame, a signal on wake() runs the
// BetweenFrames stage and resumes the routines whose awaited object is done, then the wait goes on,
// so the frames keep their steady rate while finished work is taken as it arrives.
class FrameLoop {
public:
    explicit FrameLoop(Engine& engine);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    static FrameLoop& current();

    // Runs one frame at once, at whatever time the clock shows.
    void step();
    // Runs frames paced by Application::targetFrameRate through the clock (a manual clock
    // jumps, so paced runs stay instant in tests); stops early when the application quits.
    void runFrames(int frames);
    // Runs paced frames until quit (or maxFrames, when >= 0); returns the exit code.
    int run(int maxFrames = -1);

    bool inFrame() const noexcept { return inFrame_; }
    bool ended() const noexcept { return ended_; }

    Event<>& stage(FrameStage stage) { return stages_[static_cast<int>(stage)]; }
    // Signalled by other threads when work for the main thread is ready.
    const std::shared_ptr<FrameWake>& wake() const noexcept { return wake_; }

    RoutineScheduler& routines() noexcept { return routines_; }
    // A routine that belongs to no behaviour; it runs until it ends or is stopped.
    Coroutine startRoutine(Routine routine) { return routines_.start(std::move(routine), nullptr); }

    std::size_t enabledBehaviourCount() const noexcept { return enabledCount_; }

    // Destroys the object once `delaySeconds` of game time have passed.
    void destroyAfter(Object* object, double delaySeconds);

private:
    friend class Behaviour;
    friend class Application;
    friend class Engine;

    void addEnabled(Behaviour* behaviour);
    void removeEnabled(Behaviour* behaviour);
    void startPass();
    void compactEnabled();
    template <class Call>
    void forEachStarted(Call call);
    void runDelayedDestroys();
    void raiseStage(FrameStage stage);
    void pace();
    void runBetweenFrames();

    Engine& engine_;
    RoutineScheduler routines_;
    std::vector<Behaviour*> enabled_;
    std::vector<Behaviour*> pendingStart_;
    std::vector<Behaviour*> startScratch_;
    std::size_t enabledCount_ = 0;
    std::uint32_t startGen_ = 1;
    bool enabledHoles_ = false;
    int iterating_ = 0;

    struct DelayedDestroy {
        Ref<Object> object;
        std::int64_t dueNanos;
    };
    std::vector<DelayedDestroy> delayed_;

    Event<> stages_[static_cast<int>(FrameStage::Count)];
    std::int64_t lastPaceNanos_ = 0;
    bool paced_ = false;
    std::shared_ptr<FrameWake> wake_;
    bool inFrame_ = false;
    bool ended_ = false;
};

}  // namespace qelt
