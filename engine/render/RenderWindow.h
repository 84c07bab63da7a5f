#pragma once

#include <memory>
#include <string>

namespace qelt {

class InputDriver;
class RenderTexture;
class WindowInput;

// A desktop window through SDL2 that shows rendered frames. The frames are drawn by the headless
// device and copied into the window, so the window needs no GL context of its own.
class RenderWindow {
public:
    // Null with `error` filled when there is no display (or SDL cannot open a window on it).
    static std::unique_ptr<RenderWindow> open(const std::string& title, int width, int height,
                                              std::string* error);
    ~RenderWindow();
    RenderWindow(const RenderWindow&) = delete;
    RenderWindow& operator=(const RenderWindow&) = delete;

    // Shows the frame, scaled to the window.
    void present(RenderTexture& frame);
    // Handles pending window events, reporting mouse, touch, keys and text to `input` once set;
    // false once the user closed the window.
    bool pollEvents();
    void setInput(InputDriver* input);

private:
    RenderWindow() = default;

    std::unique_ptr<WindowInput> input_;
    void* window_ = nullptr;
    void* renderer_ = nullptr;
    void* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
};

}  // namespace qelt
