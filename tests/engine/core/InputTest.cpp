/*
 * Checks how queued input events become the state that scripts read in each frame. The driver only
 * queues touches, clicks and keys; frame() applies them, and Input then reports phases, positions
 * and button edges for that frame. When a press and its release are queued together, the release
 * is held back one frame, and what follows it waits as well.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include <stdexcept>

namespace qelt::testing {
namespace {

class InputTest : public EngineTest {};

TEST_F(InputTest, TouchesGoThroughTheirPhasesOneFrameAtATime) {
    InputDriver& driver = engine->inputDriver();
    Input& input = engine->input();
    driver.touchBegin(7, {10, 20});
    EXPECT_EQ(input.touchCount(), 0) << "events apply at the next frame";
    struct Step {
        const char* what;
        TouchPhase phase;
        Vector2 position;
        Vector2 delta;
        bool button, down, up;
    };
    // One row per frame. The second row queues no event, which makes the touch stationary, and the
    // third moves from (10, 20) to (15, 18), a delta of (5, -2).
    const Step steps[] = {
        {"began", TouchPhase::Began, {10, 20}, {0, 0}, true, true, false},
        {"stationary", TouchPhase::Stationary, {10, 20}, {0, 0}, true, false, false},
        {"moved", TouchPhase::Moved, {15, 18}, {5, -2}, true, false, false},
        {"ended", TouchPhase::Ended, {15, 18}, {0, 0}, false, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Events are queued before the frame that should show them, since they have no effect
        // until then.
        if (s.phase == TouchPhase::Moved) driver.touchMove(7, {15, 18});
        if (s.phase == TouchPhase::Ended) driver.touchEnd(7);
        frame();
        ASSERT_EQ(input.touchCount(), 1);
        const Touch t = input.getTouch(0);
        EXPECT_EQ(t.fingerId, 7);
        EXPECT_EQ(t.phase, s.phase);
        EXPECT_EQ(t.position, s.position);
        EXPECT_EQ(t.deltaPosition, s.delta);
        EXPECT_EQ(input.getMouseButton(0), s.button) << "touches drive mouse button 0";
        EXPECT_EQ(input.getMouseButtonDown(0), s.down);
        EXPECT_EQ(input.getMouseButtonUp(0), s.up);
    }
    // An ended touch is still listed in its final frame and is dropped in the next, after which
    // index 0 is out of range.
    frame();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_THROW(input.getTouch(0), std::out_of_range);
}

TEST_F(InputTest, APressAndReleaseNeverShareAFrame) {
    InputDriver& driver = engine->inputDriver();
    Input& input = engine->input();
    // The three gestures spread over four frames: button 1 down; button 1 up with Escape down;
    // Escape up with the touch beginning; the touch ending. The fifth frame is idle.
    driver.click({3, 4}, 1);
    driver.keyPress(KeyCode::Escape);
    driver.tap(0, {1, 1});
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(1));
    EXPECT_EQ(input.mousePosition(), Vector3(3, 4, 0));
    EXPECT_FALSE(input.getKeyDown(KeyCode::Escape)) << "events after a held-back one wait too, keeping order";
    frame();
    EXPECT_TRUE(input.getMouseButtonUp(1));
    EXPECT_TRUE(input.getKeyDown(KeyCode::Escape));
    EXPECT_TRUE(input.getKey(KeyCode::Escape));
    EXPECT_TRUE(input.anyKey());
    frame();
    EXPECT_TRUE(input.getKeyUp(KeyCode::Escape));
    EXPECT_FALSE(input.getKey(KeyCode::Escape));
    EXPECT_TRUE(input.getMouseButton(0)) << "the tap's touch holds button 0";
    EXPECT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Began);
    frame();
    EXPECT_EQ(input.getTouch(0).phase, TouchPhase::Ended);
    // Mouse buttons can also be read as key codes, so the end of the touch appears as Mouse0 going
    // up.
    EXPECT_TRUE(input.getKeyUp(KeyCode::Mouse0));
    frame();
    EXPECT_FALSE(input.anyKey());
    EXPECT_EQ(input.touchCount(), 0);
}

}  // namespace
}  // namespace qelt::testing
