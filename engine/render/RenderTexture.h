#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Rect.h"
#include "engine/render/RenderBuffer.h"

namespace qelt {

class Texture2D;

// A texture that cameras and command lists draw into, with an optional depth buffer. The GPU
// objects are made on first use (create()) and freed by release() or with the texture.
class RenderTexture : public Object, public std::enable_shared_from_this<RenderTexture> {
    QELT_OBJECT(RenderTexture)
public:
    enum class Format { ARGB32, R8, ARGBHalf };

    // Sizes are clamped to 1..the device's maximum; depth is 0, 16 or 24 bits.
    RenderTexture(int width, int height, int depthBits = 0, Format format = Format::ARGB32,
                  std::string name = {});
    ~RenderTexture() override;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    int depth() const noexcept { return depthBits_; }
    Format format() const noexcept { return format_; }

    // False (with error()) when the device is missing or the format cannot be drawn into.
    bool create();
    bool isCreated() const noexcept { return framebuffer_ != 0; }
    // Differs after every create() that made new GPU objects, so holders of its GL names can tell
    // a texture made anew (GL may hand out the old names again).
    std::uint64_t creation() const noexcept { return creation_; }
    void release();
    const std::string& error() const noexcept { return error_; }

    unsigned framebuffer() {
        create();
        return framebuffer_;
    }
    unsigned texture() {
        create();
        return texture_;
    }
    // The depth (and stencil) renderbuffer; 0 without depth bits.
    unsigned depthRenderbuffer() {
        create();
        return depthBuffer_;
    }

    // Handles of its colour and depth surfaces for Camera::setTargetBuffers. Only a texture held
    // by a shared pointer has them; others give empty handles (the screen's).
    RenderBuffer colorBuffer() { return RenderBuffer(weak_from_this().lock(), false); }
    RenderBuffer depthBuffer() { return RenderBuffer(weak_from_this().lock(), true); }

    // Copies the pixels of `area` (pixels, origin bottom-left as drawn) into a new picture whose
    // rows run from the top, as pictures in memory do. The area is clipped to the texture.
    std::shared_ptr<Texture2D> readPixels(const Rect& area);
    std::shared_ptr<Texture2D> readPixels() { return readPixels(Rect(0, 0, float(width_), float(height_))); }

    // A texture of that description from the pool, made when none is free; give it back with
    // releaseTemporary. Free ones not asked for again are dropped by releaseUnusedTemporaries.
    static std::shared_ptr<RenderTexture> getTemporary(int width, int height, int depthBits = 0,
                                                       Format format = Format::ARGB32);
    static void releaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    // Frees the pooled textures that are not in use; returns how many.
    static int releaseUnusedTemporaries();
    static int temporaryCount(bool inUseOnly);

private:
    int width_;
    int height_;
    int depthBits_;
    Format format_;
    unsigned framebuffer_ = 0;
    unsigned texture_ = 0;
    unsigned depthBuffer_ = 0;
    std::uint64_t creation_ = 0;
    std::string error_;
};

}  // namespace qelt
