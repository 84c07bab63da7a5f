/*
 * Checks how the engine's clocks advance: scaled game time, unscaled time, real time and the fixed
 * steps. Tests feed frame lengths by hand through frame(), or let the frame loop pace itself
 * against the test clock. FixedProbe counts the fixed steps and keeps the time values seen in the
 * last one.
 */
#include "tests/engine/core/CoreTestSupport.h"

namespace qelt::testing {
namespace {

class TimeTest : public EngineTest {};

// Records what the fixed steps of each frame see.
class FixedProbe : public Behaviour {
    QELT_OBJECT(FixedProbe)
public:
    int steps = 0;
    double lastDelta = 0;
    double lastTime = 0;

protected:
    void fixedUpdate() override {
        ++steps;
        lastDelta = Time::current().deltaTime();
        lastTime = Time::current().time();
    }
};

TEST_F(TimeTest, FixedStepsCatchUpWithTheAccumulatedGameTime) {
    auto* probe = GameObject::create("p")->addComponent<FixedProbe>();
    engine->time().setFixedDeltaTime(0.02);
    frame(0.0);  // starts the probe
    // The remainder carries over: 0.05 s holds two steps of 0.02 and leaves 0.01, so the next
    // frame has 0.06 and runs three.
    const int expected[] = {2, 3, 2, 3};
    for (int n : expected) {
        probe->steps = 0;
        frame(0.05);
        EXPECT_EQ(probe->steps, n);
        EXPECT_DOUBLE_EQ(probe->lastDelta, 0.02) << "deltaTime reads the fixed step inside fixedUpdate";
        // Inside a fixed step, time() reads the fixed time as well.
        EXPECT_DOUBLE_EQ(probe->lastTime, engine->time().fixedTime());
    }
    EXPECT_DOUBLE_EQ(engine->time().time(), 0.2);
    EXPECT_DOUBLE_EQ(engine->time().deltaTime(), 0.05) << "outside fixed steps deltaTime is the frame's";
}

TEST_F(TimeTest, TimeScaleScalesGameTimeAndFixedStepsOnly) {
    auto* probe = GameObject::create("p")->addComponent<FixedProbe>();
    frame(0.0);
    struct Case {
        double scale;
        double delta;
        int steps;
    };
    // The counts fit a fixed step of 0.02 s. The first case uses 0.04 of its 0.05 s, the paused
    // one adds nothing, and the last has 0.21 s to spend, enough for ten steps.
    for (const Case c : {Case{0.5, 0.05, 2}, Case{0.0, 0.0, 0}, Case{2.0, 0.2, 10}}) {
        engine->time().setTimeScale(c.scale);
        probe->steps = 0;
        const double before = engine->time().unscaledTime();
        frame(0.1);
        EXPECT_DOUBLE_EQ(engine->time().deltaTime(), c.delta) << c.scale;
        EXPECT_DOUBLE_EQ(engine->time().unscaledDeltaTime(), 0.1);
        EXPECT_DOUBLE_EQ(engine->time().unscaledTime() - before, 0.1);
        EXPECT_EQ(probe->steps, c.steps) << c.scale;
    }
}

TEST_F(TimeTest, CaptureFramerateAdvancesExactlyOneOverTheRatePerFrame) {
    engine->time().setCaptureFramerate(30);
    for (int i = 0; i < 30; ++i) engine->frameLoop().step();  // the clock never moves
    // A thirtieth of a second is no whole number of nanoseconds. Thirty frames of 33,333,333 ns
    // would add up to 999,999,990, so the remainder has to be carried between frames.
    EXPECT_EQ(engine->time().timeNanos(), 1'000'000'000);
    EXPECT_NEAR(engine->time().deltaTime(), 1.0 / 30.0, 1e-9);
    EXPECT_DOUBLE_EQ(engine->time().realtimeSinceStartup(), 0.0);
    EXPECT_EQ(engine->time().frameCount(), 30);
}

TEST_F(TimeTest, MaximumDeltaTimeCapsALongFrame) {
    // Only the game delta is capped; unscaled and real time take the full two seconds.
    frame(2.0);
    EXPECT_NEAR(engine->time().deltaTime(), 0.3333333, 1e-6);
    EXPECT_DOUBLE_EQ(engine->time().unscaledDeltaTime(), 2.0);
    EXPECT_DOUBLE_EQ(engine->time().realtimeSinceStartup(), 2.0);
    engine->time().setMaximumDeltaTime(1.0);
    frame(2.0);
    EXPECT_DOUBLE_EQ(engine->time().deltaTime(), 1.0);
}

TEST_F(TimeTest, PacedRunsFollowTheTargetFrameRateOnTheClock) {
    engine->application().setTargetFrameRate(50);
    // Frame 0 starts at once; every later frame waits out one period.
    engine->frameLoop().runFrames(10);
    // Ten frames have nine waits of 0.02 s between them.
    EXPECT_DOUBLE_EQ(engine->time().time(), 0.18);
    EXPECT_DOUBLE_EQ(clock->nowSeconds(), 0.18);
    // The second run goes on from the first, so its first frame waits too: 14 periods in all make
    // 0.28 s.
    EXPECT_EQ(engine->frameLoop().run(5), 0);
    EXPECT_EQ(engine->time().frameCount(), 15);
    EXPECT_DOUBLE_EQ(Time::current().time(), 0.28);
}

}  // namespace
}  // namespace qelt::testing
