/*
 * Runs routines as tasks, each holding a stack of coroutine frames with the innermost on top.
 * Starting a task runs it until it first waits; suspendTask records what it waits for, while
 * pushChildRoutine stacks a nested routine to run at once. The resume functions scan the tasks at
 * different points of the frame and run those whose wait is over. Finished tasks are only flagged
 * during a scan, and compact erases them once no scan is under way.
 */
#include "engine/core/RoutineScheduler.h"

#include <algorithm>

#include "engine/core/Behaviour.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"

namespace qelt {

namespace detail {

std::int64_t secondsToNanos(double seconds) noexcept {
    return Clock::toNanos(seconds);
}

void suspendTask(RoutineTask* task, const WaitRequest& request) {
    if (!task) return;
    Engine& engine = task->scheduler_->engine_;
    task->wait_ = request;
    task->waitFrame_ = engine.time().frameCount();
    // The frame number keeps timed waits from ending in the frame they began; the pass number does
    // the same for end-of-frame and fixed-step waits within one scan.
    task->waitPass_ = task->scheduler_->pass_;
    if (request.kind == WaitKind::GameTime) {
        task->deadlineNanos_ = engine.time().timeNanos() + request.nanos;
    } else if (request.kind == WaitKind::RealTime) {
        task->deadlineNanos_ = engine.time().realtimeNanos() + request.nanos;
    }
}

void pushChildRoutine(RoutineTask* task, Routine::Handle child) {
    if (task) {
        task->push(child);
    } else if (child) {
        // The awaiter has already released the handle, so without a task to own it the frame would
        // leak.
        child.destroy();
    }
}

}  // namespace detail

bool Coroutine::isDone() const {
    auto task = task_.lock();
    // An empty handle and an erased task both fail to lock, and both count as done.
    return !task || task->finished();
}

RoutineTask::~RoutineTask() {
    destroyFrames();
}

void RoutineTask::push(Routine::Handle handle) {
    handle.promise().task = this;
    stack_.push_back(handle);
}

void RoutineTask::destroyFrames() noexcept {
    while (!stack_.empty()) {
        // Innermost first, because a nested frame may refer to locals of the routine awaiting it.
        // Each handle leaves the stack before its frame is destroyed, so destructors running there
        // cannot meet it again.
        Routine::Handle h = stack_.back();
        stack_.pop_back();
        h.destroy();
    }
}

RoutineScheduler::~RoutineScheduler() {
    stopEverything();
}

// Runs the routine up to its first wait before returning, so the handle may already read as done.
// An invalid routine gives an empty handle.
Coroutine RoutineScheduler::start(Routine routine, Behaviour* owner) {
    if (!routine.valid()) return {};
    auto task = std::make_shared<RoutineTask>(*this, owner);
    // Counts the owner's unfinished tasks. Whoever lowers it also clears owner_, so a task is
    // subtracted once.
    if (owner) ++owner->routineCount_;
    task->push(routine.release());
    tasks_.push_back(task);
    Coroutine handle{std::weak_ptr<RoutineTask>(task)};
    run(*task);
    if (iterating_ == 0 && dirty_) compact();
    return handle;
}

// Loops so that a nested routine starts, and its parent continues after it, without waiting for
// another frame.
void RoutineScheduler::run(RoutineTask& task) {
    task.running_ = true;
    while (!task.stack_.empty() && !task.stopRequested_) {
        Routine::Handle h = task.stack_.back();
        task.wait_ = {};
        h.resume();
        if (task.stopRequested_) break;
        if (h.done()) {
            // The exception lives in the promise, inside the frame, so it must be copied out
            // before the frame is destroyed.
            std::exception_ptr error = h.promise().exception;
            task.stack_.pop_back();
            h.destroy();
            if (!task.stack_.empty()) {
                // The awaiting routine sees the nested routine's exception at its co_await.
                task.stack_.back().promise().childException = error;
                continue;
            }
            if (error) engine_.logException(error);
            break;
        }
        if (task.stack_.back() != h) continue;  // a nested routine was pushed: run it now
        break;                                  // waiting
    }
    task.running_ = false;
    // A stop requested while the routine was executing takes effect here, once the coroutine is
    // suspended and its frames may be destroyed.
    if (task.stack_.empty() || task.stopRequested_) finish(task);
}

void RoutineScheduler::finish(RoutineTask& task) noexcept {
    if (task.finished_) return;
    task.finished_ = true;
    task.destroyFrames();
    if (task.owner_) {
        --task.owner_->routineCount_;
        task.owner_ = nullptr;
    }
    dirty_ = true;
}

void RoutineScheduler::stopTask(RoutineTask& task) noexcept {
    if (task.finished_) return;
    // The owner may be freed before a running routine reaches its next wait.
    if (task.owner_) {
        --task.owner_->routineCount_;
        task.owner_ = nullptr;
    }
    if (task.running_) {
        // A routine can stop itself or be stopped by code it calls. Its frame is executing then
        // and cannot be destroyed, so run() finishes the task after control returns.
        task.stopRequested_ = true;
    } else {
        finish(task);
    }
}

void RoutineScheduler::stop(const Coroutine& coroutine) {
    if (auto task = coroutine.task_.lock()) stopTask(*task);
    if (iterating_ == 0 && dirty_) compact();
}

void RoutineScheduler::stopAll(Behaviour* owner) {
    if (!owner || owner->routineCount_ == 0) return;
    // Stops scanning when the owner's count reaches 0, so the tasks after its last routine are not
    // visited.
    for (std::size_t i = 0; i < tasks_.size() && owner->routineCount_ > 0; ++i) {
        RoutineTask& task = *tasks_[i];
        if (task.owner_ == owner) stopTask(task);
    }
    if (iterating_ == 0 && dirty_) compact();
}

void RoutineScheduler::stopEverything() {
    for (auto& task : tasks_) {
        task->owner_ = nullptr;
        task->finished_ = true;
        if (!task->running_) task->destroyFrames();
    }
    tasks_.clear();
    dirty_ = false;
}

std::size_t RoutineScheduler::runningCount() const noexcept {
    std::size_t n = 0;
    for (const auto& task : tasks_) n += task->finished_ ? 0 : 1;
    return n;
}

bool RoutineScheduler::due(const RoutineTask& task) const {
    using detail::WaitKind;
    const Time& time = engine_.time();
    // Even a wait of 0 seconds begun in frame 10 is not due before frame 11.
    const bool laterFrame = time.frameCount() > task.waitFrame_;
    switch (task.wait_.kind) {
        case WaitKind::NextFrame:
            return laterFrame;
        case WaitKind::GameTime:
            return laterFrame && time.timeNanos() >= task.deadlineNanos_;
        case WaitKind::RealTime:
            return laterFrame && time.realtimeNanos() >= task.deadlineNanos_;
        // What a routine awaits may finish in the frame it began waiting (a request completed by this
        // frame's pump): it resumes in that same frame.
        case WaitKind::Poll:
            return task.wait_.poll(task.wait_.object);
        case WaitKind::None:
        // These two kinds are served by their own resume functions, so the scan after update must
        // pass over them.
        case WaitKind::EndOfFrame:
        case WaitKind::FixedUpdate:
            return false;
    }
    return false;
}

template <class Pred>
void RoutineScheduler::resumeWhere(Pred pred) {
    ++pass_;
    ++iterating_;
    // Routines started during the scan are appended beyond this count; start() has already run
    // them to their first wait, so they are left for a later pass.
    const std::size_t count = tasks_.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineTask& task = *tasks_[i];
        // A scan can begin inside a running routine, and a coroutine that is still executing must
        // not be resumed.
        if (task.finished_ || task.running_) continue;
        bool ready = false;
        try {
            ready = pred(task);
        } catch (...) {
            // A pollable whose isDone() throws ends its routine like an exception inside it.
            engine_.logException(std::current_exception());
            stopTask(task);
            continue;
        }
        if (ready) run(task);
    }
    --iterating_;
    if (iterating_ == 0 && dirty_) compact();
}

void RoutineScheduler::resumeAfterUpdate() {
    resumeWhere([this](const RoutineTask& task) { return due(task); });
}

void RoutineScheduler::resumeAfterFixedStep() {
    resumeWhere([this](const RoutineTask& task) {
        // Every scan raises pass_ first. A routine that waits again during pass 7 records 7, which
        // is not below 7, so it cannot resume twice in one scan.
        return task.wait_.kind == detail::WaitKind::FixedUpdate && task.waitPass_ < pass_;
    });
}

// Looks at polled waits alone, so an extra call within a frame does not advance routines waiting
// for time or the next frame.
void RoutineScheduler::resumeCompleted() {
    resumeWhere([](const RoutineTask& task) {
        return task.wait_.kind == detail::WaitKind::Poll && task.wait_.poll(task.wait_.object);
    });
}

void RoutineScheduler::resumeEndOfFrame() {
    resumeWhere([this](const RoutineTask& task) {
        return task.wait_.kind == detail::WaitKind::EndOfFrame && task.waitPass_ < pass_;
    });
}

void RoutineScheduler::compact() {
    // Dropping the scheduler's reference lets outstanding Coroutine handles expire, which they
    // report as done.
    std::erase_if(tasks_, [](const std::shared_ptr<RoutineTask>& t) { return t->finished_; });
    dirty_ = false;
}

}  // namespace qelt
