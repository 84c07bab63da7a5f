#pragma once

union SDL_Event;

namespace qelt {

class InputDriver;

// Turns a window's SDL events into the engine's input: mouse moves, buttons and wheel, touches,
// keys and typed text. Window pixels (top left, y down) become screen pixels (bottom left, y up)
// of the picture the window shows, scaled when the window is resized.
class WindowInput {
public:
    explicit WindowInput(InputDriver& driver) : driver_(driver) {}

    // Sizes of the window and of the screen picture it shows (below 1 counts as 1).
    void setSizes(int windowWidth, int windowHeight, int screenWidth, int screenHeight);

    // Reports one event to the driver; false for a request to close the window.
    bool handle(const SDL_Event& event);
    // Handles every pending event of SDL's queue; false when one asked to close the window.
    bool pump();

private:
    InputDriver& driver_;
    int windowWidth_ = 1;
    int windowHeight_ = 1;
    int screenWidth_ = 1;
    int screenHeight_ = 1;
};

}  // namespace qelt
