/*
 * Checks when coroutine routines start, suspend, resume and end, and who may stop them. Routines
 * are free functions or static members that append to the fixture's journal, and the Recorder
 * component writes its lifecycle calls to the same journal, so one comparison fixes the order of
 * both. A routine runs at once up to its first wait; after that it moves on only while frames are
 * run. Routines belong to a behaviour, whose object's deactivation or destruction ends them, or
 * are started on the frame loop itself.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include <memory>
#include <stdexcept>

namespace qelt::testing {
namespace {

using Steps = std::vector<std::string>;

class Host : public Behaviour {
    QELT_OBJECT(Host)
};

class Routines : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host = GameObject::create("host")->addComponent<Host>();
    }
    // A recorder on the host's object, for tests that check the order against the lifecycle.
    void addRecorder() {
        // The take() drops what adding the component has already written, so that the expected
        // lists begin with the test's own entries.
        recorder = host->gameObject()->addComponent<Recorder>(journal, "rec");
        take();
    }

    Host* host = nullptr;
    // Null until addRecorder() is called, which a test must do before using it.
    Recorder* recorder = nullptr;
};

// The arguments are copied into the coroutine frame, but the pointers still lead to the caller's
// objects, which must outlive the last resumption.
Routine waitSeconds(Steps* out, Engine* engine, double seconds) {
    out->push_back("before " + std::to_string(engine->time().time()));
    co_await WaitForSeconds(seconds);
    out->push_back("after " + std::to_string(engine->time().time()));
}

TEST_F(Routines, WaitForSecondsResumesExactlyWhenTheTimeHasCome) {
    // 20 frames per second makes each frame 0.05 s, so a wait of 0.25 s ends on a frame boundary.
    engine->application().setTargetFrameRate(20);
    host->startCoroutine(waitSeconds(&journal, engine.get(), 0.25));
    EXPECT_EQ(take(), (Steps{"before 0.000000"})) << "the routine runs at once up to its first wait";
    // Frame 0 runs at once, so five frames reach 0.2 s and the sixth 0.25 s.
    engine->frameLoop().runFrames(5);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "after 0.250000"), 0);
    engine->frameLoop().runFrames(1);
    EXPECT_EQ(journal.back(), "after 0.250000");
    EXPECT_EQ(host->runningCoroutines(), 0);
}

TEST_F(Routines, GameTimeWaitsFollowTheTimeScaleAndRealTimeWaitsDoNot) {
    struct Case {
        double scale;
        int framesForGameWait;
        int framesForRealWait;
    };
    // A game wait of 0.5 s ends in the first frame that reaches it. At scale 0.5 a frame of 0.1 s
    // counts as 0.05 s, giving 10 frames; at scale 2 it counts as 0.2 s, so the third frame passes
    // the mark with 0.6 s. The real-time wait takes 5 frames in each case.
    for (const Case c : {Case{1.0, 5, 5}, Case{0.5, 10, 5}, Case{2.0, 3, 5}}) {
        SCOPED_TRACE(c.scale);
        engine->time().setTimeScale(c.scale);
        int gameDone = 0, realDone = 0;
        // Static members take what they need as parameters, which live in the coroutine frame. The
        // captures of a lambda coroutine would live in the closure and could be gone at the first
        // resumption.
        struct Waits {
            static Routine game(int* frame, Engine* e) {
                co_await WaitForSeconds(0.5);
                *frame = e->time().frameCount();
            }
            static Routine real(int* frame, Engine* e) {
                co_await WaitForSecondsRealtime(0.5);
                *frame = e->time().frameCount();
            }
        };
        // The cases share one engine, so frame numbers are compared relative to this one.
        const int start = engine->time().frameCount();
        host->startCoroutine(Waits::game(&gameDone, engine.get()));
        host->startCoroutine(Waits::real(&realDone, engine.get()));
        frames(12, 0.1);
        EXPECT_EQ(gameDone - start, c.framesForGameWait);
        EXPECT_EQ(realDone - start, c.framesForRealWait);
    }
}

Routine phases(Steps* out) {
    out->push_back("r.begin");
    co_await nextFrame();
    out->push_back("r.nextFrame");
    co_await WaitForEndOfFrame{};
    out->push_back("r.endOfFrame");
    co_await WaitForFixedUpdate{};
    out->push_back("r.fixedUpdate");
    co_yield nullptr;
    out->push_back("r.yieldNull");
}

TEST_F(Routines, EachWaitResumesAtItsPointOfTheFrame) {
    addRecorder();
    recorder->recordFixed = true;
    // With a fixed step as long as the frame, one fixedUpdate falls in each frame and the expected
    // order stays simple.
    engine->time().setFixedDeltaTime(0.1);
    host->startCoroutine(phases(&journal));
    frame(0.1);
    frame(0.1);
    frame(0.1);
    // The fixed-update wait begun at the end of frame 1 ends after the fixed step of frame 2. The
    // co_yield nullptr that follows comes before that frame's update, yet resumes only after the
    // update of frame 3: it waits for a later frame, not for the next update point.
    EXPECT_EQ(take(), (Steps{"r.begin",
                             // frame 1
                             "rec.start", "rec.fixedUpdate", "rec.update", "r.nextFrame", "rec.lateUpdate",
                             "r.endOfFrame",
                             // frame 2
                             "rec.fixedUpdate", "r.fixedUpdate", "rec.update", "rec.lateUpdate",
                             // frame 3
                             "rec.fixedUpdate", "rec.update", "r.yieldNull", "rec.lateUpdate"}));
}

struct Flag {
    bool done = false;
    bool isDone() const { return done; }
};

Routine awaitPollables(Steps* out, Flag* flag, std::shared_ptr<Flag> shared, int* counter) {
    // Awaited through the caller's object, whereas the shared_ptr below keeps its flag alive by
    // itself.
    co_await *flag;
    out->push_back("flag");
    co_await shared;
    out->push_back("shared");
    co_await WaitUntil([counter] { return *counter >= 3; });
    out->push_back("until");
    co_await WaitWhile([counter] { return *counter < 5; });
    out->push_back("while");
}

TEST_F(Routines, AnyObjectWithIsDoneCanBeAwaited) {
    Flag flag;
    auto shared = std::make_shared<Flag>();
    int counter = 0;
    host->startCoroutine(awaitPollables(&journal, &flag, shared, &counter));
    frames(2);
    EXPECT_TRUE(take().empty());
    flag.done = true;
    shared->done = true;
    frame();
    EXPECT_EQ(take(), (Steps{"flag", "shared"})) << "polled after update; one already done does not wait";
    // The routine polls this very loop variable through its pointer. At 3 the WaitUntil ends and
    // the WaitWhile begins; that one holds while the value is below 5 and ends in the frame with
    // 5.
    for (counter = 1; counter <= 5; ++counter) frame();
    EXPECT_EQ(take(), (Steps{"until", "while"}));
}

Routine inner(Steps* out, bool fail) {
    out->push_back("inner.begin");
    co_await nextFrame();
    if (fail) throw std::runtime_error("inner failed");
    out->push_back("inner.end");
}

Routine outer(Steps* out, bool fail) {
    out->push_back("outer.begin");
    try {
        // The inner routine starts within this call, without a frame between, and its exception
        // surfaces here as from an ordinary call.
        co_await inner(out, fail);
        out->push_back("outer.after");
    } catch (const std::runtime_error& e) {
        out->push_back(std::string("outer.caught ") + e.what());
    }
    // This inner routine fails in both passes and no try block surrounds it, so its exception
    // leaves the outer routine. C++ does not allow co_await inside a catch handler, so the wait
    // has to stand after it.
    co_await inner(out, true);
    out->push_back("unreachable");
}

TEST_F(Routines, NestedRoutinesRunInPlaceAndPassTheirExceptionsUp) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        // Both passes log the same exception; without this the second check could be met by the
        // first pass's entry.
        logs.clear();
        Coroutine c = host->startCoroutine(outer(&journal, fail));
        EXPECT_EQ(take(), (Steps{"outer.begin", "inner.begin"}));
        frame();
        const Steps expected = fail ? Steps{"outer.caught inner failed", "inner.begin"}
                                    : Steps{"inner.end", "outer.after", "inner.begin"};
        EXPECT_EQ(take(), expected);
        EXPECT_FALSE(c.isDone());
        frame();
        EXPECT_TRUE(take().empty());
        EXPECT_TRUE(c.isDone());
        EXPECT_TRUE(logged(LogType::Exception, "runtime_error: inner failed"))
            << "escaping the routine is logged";
    }
}

// The label is taken by value so that it lives in the coroutine frame; a reference to the caller's
// temporary would dangle after the first wait.
Routine forever(Steps* out, std::string label) {
    for (;;) {
        co_await nextFrame();
        out->push_back(label);
    }
}

TEST_F(Routines, StoppingOneAllOrByDeactivation) {
    addRecorder();
    Coroutine a = host->startCoroutine(forever(&journal, "a"));
    host->startCoroutine(forever(&journal, "b"));
    frame();
    EXPECT_EQ(take(), (Steps{"rec.start", "rec.update", "a", "b", "rec.lateUpdate"}));
    host->stopCoroutine(a);
    EXPECT_TRUE(a.isDone());
    // The recorder stays disabled from here on, which keeps its entries out of the empty journals
    // expected below.
    recorder->setEnabled(false);
    host->setEnabled(false);
    frame();
    EXPECT_EQ(take(), (Steps{"rec.onDisable", "b"})) << "disabling the behaviour does not stop its routines";
    host->setEnabled(true);
    host->stopAllCoroutines();
    frame();
    EXPECT_TRUE(take().empty());

    host->startCoroutine(forever(&journal, "c"));
    host->gameObject()->setActive(false);
    EXPECT_EQ(host->runningCoroutines(), 0) << "deactivation stops routines";
    // Starting on an inactive object still returns a handle, one that is already done.
    EXPECT_TRUE(host->startCoroutine(forever(&journal, "d")).isDone());
    EXPECT_TRUE(logged(LogType::Error,
                       "Coroutine couldn't be started because the the game object 'host' is inactive!"));
    // Reactivation does not bring "c" back: the journal is still empty at the end of the test.
    host->gameObject()->setActive(true);
    host->startCoroutine(forever(&journal, "e"));
    destroy(host);
    frame();
    EXPECT_TRUE(take().empty()) << "destroying the behaviour stops its routines";
}

// A routine that stops its own behaviour's routines and destroys its object mid-run.
Routine selfStopping(Host* host, Steps* out) {
    co_await nextFrame();
    // Stopping takes effect at the next wait, so the code up to there still runs.
    host->stopAllCoroutines();
    out->push_back("continues to its next wait");
    // From here on the routine must not use host; only the journal pointer is still good.
    destroyImmediate(host->gameObject());
    co_await nextFrame();
    out->push_back("never");
}

TEST_F(Routines, ARoutineMayStopItselfAndDestroyItsOwner) {
    host->startCoroutine(selfStopping(host, &journal));
    frame();
    frame();
    const Steps steps = take();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "continues to its next wait"), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "never"), 0);
    // Asked of the frame loop, since the host's object no longer exists.
    EXPECT_EQ(engine->frameLoop().routines().runningCount(), 0u);
}

TEST_F(Routines, ACoroutineHandleIsAwaitable) {
    struct Local {
        static Routine waiter(Host* h, Steps* out) {
            // Started as a coroutine of its own, unlike a nested co_await inner(...); the waiter
            // only watches its handle.
            Coroutine other = h->startCoroutine(inner(out, false));
            co_await other;
            out->push_back("waited");
        }
    };
    host->startCoroutine(Local::waiter(host, &journal));
    frames(3);
    const Steps steps = take();
    // Stops the test on a short journal, because front() on an empty vector is undefined. The
    // exact frame of "waited" is left open.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), "inner.begin");
    EXPECT_NE(std::find(steps.begin(), steps.end(), "waited"), steps.end());
}

TEST_F(Routines, EngineLevelRoutinesNeedNoBehaviour) {
    addRecorder();
    // The routine belongs to the frame loop, but it resumes at the same point as a behaviour's:
    // after update and before lateUpdate.
    Coroutine c = engine->frameLoop().startRoutine(inner(&journal, false));
    frame();
    EXPECT_TRUE(c.isDone());
    EXPECT_EQ(take(), (Steps{"inner.begin", "rec.start", "rec.update", "inner.end", "rec.lateUpdate"}));
}

}  // namespace
}  // namespace qelt::testing
