#pragma once

#include <string>

namespace qelt {

// The one OpenGL ES 3 context of the process. Headless runs get it from EGL's surfaceless platform
// (Mesa's llvmpipe where no GPU exists); the context is made current on the thread that opens it,
// which must be the main thread, and stays open until the process ends so that GPU objects held by
// engine objects can always be released.
class GraphicsDevice {
public:
    // Opens the device on first use; null when no EGL display or GLES 3 context is to be had, with
    // the reason in error().
    static GraphicsDevice* open();
    // The device when it is open already; never opens one (headless runs stay without).
    static GraphicsDevice* current();
    // The reason the last open() failed; empty while the device is open.
    static const std::string& error();

    // "OpenGL ES 3.2 Mesa ..." as the driver reports it.
    const std::string& version() const noexcept { return version_; }
    const std::string& renderer() const noexcept { return renderer_; }
    bool supportsComputeShaders() const noexcept { return compute_; }
    int maxTextureSize() const noexcept { return maxTextureSize_; }
    // How many colour targets one draw may write at once (GLES 3 guarantees 4).
    int maxColorTargets() const noexcept { return maxColorTargets_; }

    // Makes the context current again (after a window took over the thread, for instance).
    bool makeCurrent();

private:
    GraphicsDevice() = default;
    bool initialise(std::string& error);

    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string version_;
    std::string renderer_;
    bool compute_ = false;
    int maxTextureSize_ = 0;
    int maxColorTargets_ = 4;
};

}  // namespace qelt
