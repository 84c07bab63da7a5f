/*
 * Runs the game frame by frame: pace waits for the frame's time, then step runs input, queued
 * work, starts, fixed steps, updates, routines, delayed destroys and the quit check in a fixed
 * order. Behaviours sit in enabled_ and, until started, also in a pending list; each remembers its
 * slots, so removal just blanks an entry. Blanks are squeezed out when no iteration is running.
 * Exceptions from behaviours and stage handlers are logged, and the frame goes on.
 */
#include "engine/core/FrameLoop.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"

namespace qelt {

FrameLoop::FrameLoop(Engine& engine)
    : engine_(engine),
      routines_(engine),
      lastPaceNanos_(engine.clock().nowNanos()),
      wake_(std::make_shared<FrameWake>()) {
    // The queue gets the same wake object that pace waits on.
    engine.mainThreadQueue().setWake(wake_);
    enabled_.reserve(256);
    pendingStart_.reserve(64);
    startScratch_.reserve(64);
}

FrameLoop::~FrameLoop() = default;

FrameLoop& FrameLoop::current() {
    return Engine::current().frameLoop();
}

// ---- the enabled list ---------------------------------------------------------------------

void FrameLoop::addEnabled(Behaviour* behaviour) {
    // A slot of -1 means not listed, so adding a behaviour twice has no effect.
    if (behaviour->enabledSlot_ < 0) {
        behaviour->enabledSlot_ = static_cast<std::int32_t>(enabled_.size());
        enabled_.push_back(behaviour);
        ++enabledCount_;
    }
    if (!behaviour->started_ && !behaviour->pendingStart_) {
        behaviour->pendingStart_ = true;
        behaviour->startSlot_ = static_cast<std::int32_t>(pendingStart_.size());
        // Records which list startSlot_ refers to; startPass raises the counter when it swaps the
        // lists.
        behaviour->startGen_ = startGen_;
        pendingStart_.push_back(behaviour);
    }
}

void FrameLoop::removeEnabled(Behaviour* behaviour) {
    if (behaviour->enabledSlot_ >= 0) {
        // Blanked rather than erased, because a running forEachStarted walks this vector by index
        // and the other behaviours' slots must stay true.
        enabled_[static_cast<std::size_t>(behaviour->enabledSlot_)] = nullptr;
        behaviour->enabledSlot_ = -1;
        --enabledCount_;
        enabledHoles_ = true;
    }
    if (behaviour->pendingStart_) {
        behaviour->pendingStart_ = false;
        // The start pass swaps lists: the generation tells which one holds the slot.
        auto& list = behaviour->startGen_ == startGen_ ? pendingStart_ : startScratch_;
        const auto slot = static_cast<std::size_t>(behaviour->startSlot_);
        // The check keeps a stale slot from blanking another behaviour's entry.
        if (slot < list.size() && list[slot] == behaviour) list[slot] = nullptr;
        behaviour->startSlot_ = -1;
    }
}

// Closes the gaps in place, keeping the order and rewriting each slot: [A, null, C] becomes [A,
// C], and C's slot goes from 2 to 1. Must not run during an iteration, which would then skip
// entries.
void FrameLoop::compactEnabled() {
    std::size_t out = 0;
    for (std::size_t i = 0; i < enabled_.size(); ++i) {
        if (Behaviour* b = enabled_[i]) {
            b->enabledSlot_ = static_cast<std::int32_t>(out);
            enabled_[out++] = b;
        }
    }
    enabled_.resize(out);
    enabledHoles_ = false;
}

void FrameLoop::startPass() {
    if (pendingStart_.empty()) return;
    // Behaviours enabled by a start() call land in the now empty pendingStart_ and wait for the
    // next pass, so this loop's list does not grow.
    startScratch_.swap(pendingStart_);
    ++startGen_;
    for (std::size_t i = 0; i < startScratch_.size(); ++i) {
        Behaviour* b = startScratch_[i];
        if (!b) continue;
        b->pendingStart_ = false;
        b->startSlot_ = -1;
        if (b->started_ || !b->enabledDelivered_) continue;
        // Set before the call, so a start() that throws is logged and not tried again.
        b->started_ = true;
        engine_.guarded([b] { b->start(); });
    }
    startScratch_.clear();
}

// Calls every started behaviour in the order of enabled_. Calls may nest; iterating_ lets only the
// outermost one compact the list.
template <class Call>
void FrameLoop::forEachStarted(Call call) {
    if (iterating_ == 0 && enabledHoles_) compactEnabled();
    ++iterating_;
    // Fixed up front: behaviours added during the pass are left for a later one. Entries are read
    // by index because an append may reallocate the vector.
    const std::size_t count = enabled_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = enabled_[i];
        if (!b || !b->started_) continue;
        try {
            call(b);
        } catch (...) {
            engine_.logException(std::current_exception());
        }
    }
    if (--iterating_ == 0 && enabledHoles_) compactEnabled();
}

// ---- the frame ----------------------------------------------------------------------------

void FrameLoop::raiseStage(FrameStage which) {
    stages_[static_cast<int>(which)].invokeCatching(
        [this](std::exception_ptr e) { engine_.logException(e); });
}

void FrameLoop::step() {
    if (inFrame_) throw std::logic_error("FrameLoop::step called from inside a frame");
    if (ended_) return;
    inFrame_ = true;
    // Clears the flag on every way out, so an exception leaving step does not block the next
    // frame.
    struct FrameGuard {
        bool& flag;
        ~FrameGuard() { flag = false; }
    } guard{inFrame_};

    Time& time = engine_.time();
    time.beginFrame();
    engine_.input().beginFrame(static_cast<float>(time.unscaledDeltaTime()));
    engine_.mainThreadQueue().drain([this](std::exception_ptr e) { engine_.logException(e); });
    raiseStage(FrameStage::EarlyUpdate);

    startPass();
    while (time.nextFixedStep()) {
        forEachStarted([](Behaviour* b) { b->fixedUpdate(); });
        raiseStage(FrameStage::FixedStep);
        routines_.resumeAfterFixedStep();
    }
    time.endFixedSteps();
    // Picks up behaviours enabled during the fixed steps, so they start before this frame's
    // update.
    startPass();
    raiseStage(FrameStage::PreUpdate);

    forEachStarted([](Behaviour* b) { b->update(); });
    routines_.resumeAfterUpdate();
    raiseStage(FrameStage::Animation);
    forEachStarted([](Behaviour* b) { b->lateUpdate(); });
    raiseStage(FrameStage::PreRender);
    routines_.resumeEndOfFrame();

    // Runs before freeRetired, so whatever these destroys retire is released in the same frame.
    runDelayedDestroys();
    engine_.freeRetired();
    raiseStage(FrameStage::FrameEnd);

    Application& app = engine_.application();
    // Checked at the very end, so the frame in which quitting is requested still runs completely.
    if (app.quitRequested()) {
        app.performQuit();
        ended_ = true;
    }
}

void FrameLoop::pace() {
    const int rate = engine_.application().targetFrameRate();
    Clock& clock = engine_.clock();
    // Without a positive rate there is no wait, but the time is still noted, so a rate set later
    // counts from the latest frame.
    if (rate <= 0 || !paced_) {
        // The first paced frame runs at once; the rate counts from it.
        paced_ = true;
        lastPaceNanos_ = clock.nowNanos();
        return;
    }
    // At a rate of 60 the deadline is 16,666,666 ns after the last one. If the frame comes at
    // 20,000,000 ns instead, the next deadline is 36,666,666 ns, counted from the late frame.
    const std::int64_t deadline = lastPaceNanos_ + 1'000'000'000LL / rate;
    while (clock.waitUntil(deadline, *wake_)) runBetweenFrames();
    // A late frame does not make the next ones hurry.
    lastPaceNanos_ = std::max(deadline, clock.nowNanos());
}

// Work done while pace is waiting: queued calls and completed routines run, but the frame time
// does not advance and no behaviour is updated.
void FrameLoop::runBetweenFrames() {
    if (ended_) return;
    engine_.mainThreadQueue().drain([this](std::exception_ptr e) { engine_.logException(e); });
    raiseStage(FrameStage::BetweenFrames);
    routines_.resumeCompleted();
    raiseStage(FrameStage::BetweenFramesEnd);
}

void FrameLoop::runFrames(int frames) {
    for (int i = 0; i < frames && !ended_; ++i) {
        pace();
        step();
    }
}

// A negative maxFrames runs until the application quits; 0 runs no frame and just returns the exit
// code.
int FrameLoop::run(int maxFrames) {
    for (int i = 0; !ended_ && (maxFrames < 0 || i < maxFrames); ++i) {
        pace();
        step();
    }
    return engine_.application().exitCode();
}

// ---- delayed destroys ---------------------------------------------------------------------

void FrameLoop::destroyAfter(Object* object, double delaySeconds) {
    if (!object || object->isDestroyed()) return;
    // Due times use the engine's time, not the clock: at 2 s, a delay of 0.5 gives 2,500,000,000
    // ns, and the first frame at or past that destroys the object.
    delayed_.push_back(
        DelayedDestroy{Ref<Object>(object), engine_.time().timeNanos() + Clock::toNanos(delaySeconds)});
}

void FrameLoop::runDelayedDestroys() {
    if (delayed_.empty()) return;
    const std::int64_t now = engine_.time().timeNanos();
    // Due objects are moved out first, because destroying one may call destroyAfter, which appends
    // to delayed_ and must not do so during the erase.
    std::vector<Ref<Object>> due;
    std::erase_if(delayed_, [&](DelayedDestroy& d) {
        if (d.object.isNull()) return true;
        if (d.dueNanos > now) return false;
        due.push_back(std::move(d.object));
        return true;
    });
    for (auto& ref : due) {
        // Looked up again here, since an earlier destroy in this loop may have taken this object
        // with it.
        if (Object* o = ref.get()) engine_.guarded([o] { destroy(o); });
    }
}

}  // namespace qelt
