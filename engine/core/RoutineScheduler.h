#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Routine.h"

namespace qelt {

class Behaviour;
class Engine;
class RoutineScheduler;

// One started routine: the stack of nested routine frames (innermost last) and what the
// innermost one waits for.
class RoutineTask {
public:
    RoutineTask(RoutineScheduler& scheduler, Behaviour* owner) : scheduler_(&scheduler), owner_(owner) {
        stack_.reserve(4);
    }
    ~RoutineTask();
    RoutineTask(const RoutineTask&) = delete;
    RoutineTask& operator=(const RoutineTask&) = delete;

    Behaviour* owner() const noexcept { return owner_; }
    bool finished() const noexcept { return finished_; }
    detail::WaitKind waitKind() const noexcept { return wait_.kind; }

private:
    friend class RoutineScheduler;
    friend void detail::suspendTask(RoutineTask* task, const detail::WaitRequest& request);
    friend void detail::pushChildRoutine(RoutineTask* task, Routine::Handle child);

    void push(Routine::Handle handle);
    void destroyFrames() noexcept;

    RoutineScheduler* scheduler_;
    Behaviour* owner_;
    std::vector<Routine::Handle> stack_;
    detail::WaitRequest wait_{};
    std::int64_t deadlineNanos_ = 0;
    std::int64_t waitFrame_ = 0;
    std::uint64_t waitPass_ = 0;
    bool running_ = false;
    bool finished_ = false;
    bool stopRequested_ = false;
};

// Runs the started routines of one engine at the points of the frame their waits ask for.
// Resuming a routine allocates nothing; starting one allocates its frame and its task.
class RoutineScheduler {
public:
    explicit RoutineScheduler(Engine& engine) : engine_(engine) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the routine up to its first wait; owner may be null for engine-level routines.
    Coroutine start(Routine routine, Behaviour* owner);
    void stop(const Coroutine& coroutine);
    void stopAll(Behaviour* owner);
    void stopEverything();
    std::size_t runningCount() const noexcept;

    // Frame-loop entry points.
    void resumeAfterUpdate();
    void resumeAfterFixedStep();
    void resumeEndOfFrame();
    // Between frames: resumes the routines whose awaited object is done (whatever frame they
    // started waiting in); other waits keep their frame points.
    void resumeCompleted();

private:
    friend void detail::suspendTask(RoutineTask* task, const detail::WaitRequest& request);

    void run(RoutineTask& task);
    void finish(RoutineTask& task) noexcept;
    void stopTask(RoutineTask& task) noexcept;
    bool due(const RoutineTask& task) const;
    template <class Pred>
    void resumeWhere(Pred pred);
    void compact();

    Engine& engine_;
    std::vector<std::shared_ptr<RoutineTask>> tasks_;
    std::uint64_t pass_ = 0;
    int iterating_ = 0;
    bool dirty_ = false;
};

}  // namespace qelt
