/*
 * Opens an SDL window and shows finished frames in it by way of main memory. present() reads the
 * frame back, uploads it to a streaming texture and lets SDL's software renderer stretch it over
 * the window. pollEvents() drains the event queue, through WindowInput once setInput() has
 * installed one, and passes it the window size and the size of the last presented frame.
 */
#include "engine/render/RenderWindow.h"

#include <SDL.h>

#include "engine/assets/Texture2D.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/WindowInput.h"

namespace qelt {

std::unique_ptr<RenderWindow> RenderWindow::open(const std::string& title, int width, int height,
                                                 std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<RenderWindow> {
        if (error != nullptr) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no display for a window");
    // Without a display SDL falls back to drivers that show nothing; a window there would be a lie.
    const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    if (driver.empty() || driver == "offscreen" || driver == "dummy") {
        // No RenderWindow exists yet whose destructor would balance the SDL_InitSubSystem call, so
        // it is undone by hand.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (error != nullptr)
            *error =
                "no display for a window (set DISPLAY or WAYLAND_DISPLAY; SDL found only \"" + driver + "\")";
        return nullptr;
    }
    // From here on the destructor cleans up after a failure. fail() reads SDL_GetError() before w
    // is destroyed, so the cleanup cannot replace the message.
    std::unique_ptr<RenderWindow> w(new RenderWindow());
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (w->window_ == nullptr) return fail("the window could not be opened");
    w->renderer_ = SDL_CreateRenderer(static_cast<SDL_Window*>(w->window_), -1, SDL_RENDERER_SOFTWARE);
    if (w->renderer_ == nullptr) return fail("the window cannot be drawn into");
    return w;
}

// The order matters: destroying an SDL renderer also frees its textures, so the texture goes
// first, and the window must outlast its renderer.
RenderWindow::~RenderWindow() {
    input_.reset();
    if (texture_ != nullptr) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
    if (renderer_ != nullptr) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer_));
    if (window_ != nullptr) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void RenderWindow::present(RenderTexture& frame) {
    auto* renderer = static_cast<SDL_Renderer*>(renderer_);
    auto picture = frame.readPixels();
    // The texture is kept while the frame size stays the same. If creating it failed, texture_ is
    // null and the next present() tries again.
    if (texture_ == nullptr || textureWidth_ != picture->width() || textureHeight_ != picture->height()) {
        if (texture_ != nullptr) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
        // On little-endian machines ABGR8888 lies in memory as the bytes R, G, B, A, which is the
        // order readPixels() delivers.
        texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                     picture->width(), picture->height());
        textureWidth_ = picture->width();
        textureHeight_ = picture->height();
    }
    if (texture_ == nullptr) return;
    auto* texture = static_cast<SDL_Texture*>(texture_);
    SDL_UpdateTexture(texture, nullptr, picture->pixels().data(), picture->width() * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

// Null removes the input handler and turns off SDL's text events, and pollEvents() then watches
// only for quitting.
void RenderWindow::setInput(InputDriver* input) {
    input_ = input != nullptr ? std::make_unique<WindowInput>(*input) : nullptr;
    if (input_)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool RenderWindow::pollEvents() {
    if (input_) {
        int w = 1, h = 1;
        SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
        // The frame size is 0 by 0 until the first present().
        input_->setSizes(w, h, textureWidth_, textureHeight_);
        return input_->pump();
    }
    SDL_Event event;
    bool open = true;
    // The loop goes on after a quit event, so the queue is empty on return.
    while (SDL_PollEvent(&event) != 0)
        if (event.type == SDL_QUIT) open = false;
    return open;
}

}  // namespace qelt
