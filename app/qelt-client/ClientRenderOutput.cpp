/*
 * Attaches a render pass to the engine and passes its rendered frames to a PNG capture, a window,
 * or both. start() settles which outputs exist and registers the frame handler that feeds them;
 * report() later reads what the capture wrote and the error the handler kept.
 */
#include "app/qelt-client/ClientRenderOutput.h"

#include <ostream>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Screen.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/SceneRenderer.h"

namespace qelt {

// Defaulted here because the header only forward-declares the types its unique_ptr members own,
// and deleting them needs the complete types.
ClientRenderOutput::ClientRenderOutput() = default;
ClientRenderOutput::~ClientRenderOutput() = default;

bool ClientRenderOutput::start(Engine& engine, const ClientOptions& options, std::ostream& err) {
    if (options.captureDir.empty() && !options.window) return true;
    std::string error;
    pass_ = SceneRenderer::attach(engine, &error);
    if (!pass_) {
        err << "qelt-client: no graphics device for drawing: " << error << "\n";
        return false;
    }
    if (options.window) {
        window_ =
            RenderWindow::open("qelt-client", engine.screen().width(), engine.screen().height(), &error);
        if (!window_) {
            err << "qelt-client: --window: " << error << "\n";
            return false;
        }
        window_->setInput(&engine.inputDriver());
    }
    if (!options.captureDir.empty())
        capture_ = std::make_unique<FrameCapture>(options.captureDir, options.captureEvery);
    Application& application = engine.application();
    // The handler holds this and a reference to the application, so both must outlive the frames
    // the pass renders.
    pass_->onFrameRendered.add([this, &application](RenderTexture& frame) {
        // frameRendered() comes before the captureError_ test, so later frames are still offered
        // after a failure, while only the first error is kept.
        if (capture_ && !capture_->frameRendered(frame) && captureError_.empty())
            captureError_ = capture_->error();
        if (window_) {
            window_->present(frame);
            // Closing the window ends the game the way its own quit does.
            if (!window_->pollEvents() && !application.quitRequested()) application.quit(0);
        }
    });
    return true;
}

void ClientRenderOutput::report(std::ostream& out) const {
    if (!capture_) return;
    if (!captureError_.empty()) out << "qelt-client: " << captureError_ << "\n";
    out << "qelt-client: " << capture_->written().size() << " frames written";
    // front() and back() need a non-empty list, so zero frames print just the count.
    if (!capture_->written().empty())
        out << ", " << capture_->written().front().string() << " to "
            << capture_->written().back().filename().string();
    out << "\n";
}

}  // namespace qelt
