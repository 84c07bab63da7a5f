/*
 * Feeds made-up SDL events through WindowInput and checks what the engine's input reports. A test
 * pushes events into SDL's queue, calls pump to hand them to the input driver, and runs a frame
 * before reading the state. The helpers fill in the event structures, and the fixture starts and
 * stops SDL around each test.
 */
#include "RenderTestSupport.h"

#include <SDL.h>

#include "engine/core/Input.h"
#include "engine/render/WindowInput.h"

namespace qelt::testing {
namespace {

// SDL's event queue without a display: its dummy video driver.
class WindowInputTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // SDL picks its video driver during this call, so the environment variable has to be set
        // before it.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) GTEST_SKIP() << SDL_GetError();
        // Drops events that were already queued, so that the first pump sees only what the test
        // pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // A window of 200 x 100 showing a 400 x 200 screen.
        input = std::make_unique<WindowInput>(engine->inputDriver());
        // Twice the window's size in both directions, so a missing scale shows up in the
        // positions.
        input->setSizes(200, 100, 400, 200);
    }
    void TearDown() override {
        // The input was built on the engine's driver, so it goes first, before SDL and the engine
        // are shut down.
        input.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        ::unsetenv("SDL_VIDEODRIVER");
        RenderTest::TearDown();
    }

    // SDL copies the event into its queue, so the address of the parameter is enough. The result
    // is 1 when queued, 0 when filtered out and negative on failure.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union, so only the member that belongs to the type may be filled. The
        // button argument is ignored for motion.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y, e.motion.which = which;
        } else {
            e.button.x = x, e.button.y = y, e.button.button = button, e.button.which = which;
        }
        return e;
    }
    static SDL_Event key(Uint32 type, SDL_Keycode code, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        e.key.repeat = repeat;
        return e;
    }

    std::unique_ptr<WindowInput> input;
};

TEST_F(WindowInputTest, MouseButtonsWheelAndTouchesReachTheEngineInScreenPixels) {
    push(mouse(SDL_MOUSEBUTTONDOWN, 50, 25, SDL_BUTTON_RIGHT));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    push(wheel);
    // SDL's copies of touches as mouse events are left out.
    push(mouse(SDL_MOUSEMOTION, 190, 90, 0, SDL_TOUCH_MOUSEID));
    ASSERT_TRUE(input->pump());
    frame();
    const Input& in = engine->input();
    // Window (50, 25) from the top left is screen (100, 150) from the bottom left.
    EXPECT_EQ(in.mousePosition(), Vector3(100, 150, 0));
    // SDL numbers the right button 3, while the engine's index for it is 1.
    EXPECT_TRUE(in.getMouseButtonDown(1));
    EXPECT_FALSE(in.getMouseButton(0));
    // Had the touch copy been let through, the position above would be (190 * 2, (100 - 90) * 2) =
    // (380, 20).
    EXPECT_EQ(in.mouseScrollDelta(), Vector2(0, 2));

    push(mouse(SDL_MOUSEBUTTONUP, 50, 25, SDL_BUTTON_RIGHT));
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 3;
    // Finger positions are fractions of the window with y pointing down: 0.25 * 400 = 100 and (1 -
    // 0.25) * 200 = 150.
    finger.tfinger.x = 0.25f;
    finger.tfinger.y = 0.25f;
    push(finger);
    ASSERT_TRUE(input->pump());
    frame();
    EXPECT_TRUE(in.getMouseButtonUp(1));
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.getTouch(0).position, Vector2(100, 150));
}

TEST_F(WindowInputTest, KeysTextAndClosingTheWindow) {
    push(key(SDL_KEYDOWN, SDLK_a));
    // A held key sends further key-down events marked as repeats.
    push(key(SDL_KEYDOWN, SDLK_a, 1));
    push(key(SDL_KEYDOWN, SDLK_LEFT));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text field is a fixed array, so the copy is bounded. The two characters take four bytes
    // in UTF-8 and must come out whole.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "中a");
    push(text);
    ASSERT_TRUE(input->pump());
    frame();
    const Input& in = engine->input();
    EXPECT_TRUE(in.getKeyDown(KeyCode::A));
    EXPECT_TRUE(in.getKeyDown(KeyCode::LeftArrow));
    EXPECT_EQ(in.inputString(), "中a");

    push(key(SDL_KEYUP, SDLK_a));
    ASSERT_TRUE(input->pump());
    frame();
    EXPECT_TRUE(in.getKeyUp(KeyCode::A));
    EXPECT_TRUE(in.getKey(KeyCode::LeftArrow)) << "still held";

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    // A quit event is reported through pump's result, which tells the caller to stop.
    EXPECT_FALSE(input->pump());
}

}  // namespace
}  // namespace qelt::testing
