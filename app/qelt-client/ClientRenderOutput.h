#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "app/qelt-client/ClientOptions.h"

namespace qelt {

class Engine;
class FrameCapture;
class RenderWindow;
class SceneRenderer;

// What the client draws to when asked: PNG frames (--capture) and a window (--window). Without
// either nothing is made, so headless runs never open a graphics device.
class ClientRenderOutput {
public:
    ClientRenderOutput();
    ~ClientRenderOutput();

    // Sets up the render pass and the outputs the options ask for; false (with the reason written
    // to err) when they cannot be had.
    bool start(Engine& engine, const ClientOptions& options, std::ostream& err);
    bool active() const noexcept { return pass_ != nullptr; }
    // Names the frames written, for the user to find them.
    void report(std::ostream& out) const;

private:
    std::unique_ptr<SceneRenderer> pass_;
    std::unique_ptr<FrameCapture> capture_;
    std::unique_ptr<RenderWindow> window_;
    std::string captureError_;
};

}  // namespace qelt
