/*
 * Makes the GL objects behind a render target on demand, reads drawn pixels back into memory, and
 * lends out temporary targets from one shared pool. Constructing a target only records its
 * description; create() does the GL work, and readPixels and the accessors for GL names call it
 * first. A nonzero framebuffer_ marks the target as made, and release() zeroes it, so a later use
 * makes everything again under a new creation number.
 */
#include "engine/render/RenderTexture.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/Texture2D.h"
#include "engine/render/GraphicsDevice.h"

namespace qelt {

namespace {

struct PoolEntry {
    std::shared_ptr<RenderTexture> texture;
    bool inUse;
};

std::vector<PoolEntry>& pool() {
    static std::vector<PoolEntry> entries;
    return entries;
}

std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// A size below 1 becomes 1; the upper limit is tested in create(), once a device is known. Depth
// is rounded up to a supported step and capped: 10 gives 16, 17 gives 24 and 32 gives 24.
RenderTexture::RenderTexture(int width, int height, int depthBits, Format format, std::string name)
    : Object(std::move(name)),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      depthBits_(depthBits <= 0    ? 0
                 : depthBits <= 16 ? 16
                                   : 24),
      format_(format) {}

RenderTexture::~RenderTexture() {
    release();
}

bool RenderTexture::create() {
    if (framebuffer_ != 0) return true;
    GraphicsDevice* device = GraphicsDevice::open();
    if (device == nullptr) {
        error_ = "no graphics device: " + GraphicsDevice::error();
        return false;
    }
    if (width_ > device->maxTextureSize() || height_ > device->maxTextureSize()) {
        error_ =
            "render texture larger than the device's " + std::to_string(device->maxTextureSize()) + " pixels";
        return false;
    }
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    switch (format_) {
        case Format::ARGB32:
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width_, height_);
            break;
        case Format::R8:
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, width_, height_);
            break;
        case Format::ARGBHalf:
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16F, width_, height_);
            break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (depthBits_ > 0) {
        glGenRenderbuffers(1, &depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        // 24-bit depth comes with 8 stencil bits, which the interface's masks draw into.
        glRenderbufferStorage(GL_RENDERBUFFER, depthBits_ == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                              width_, height_);
        // The packed format holds depth and stencil in one buffer, so it needs the combined
        // attachment point; the 16-bit format has no stencil.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  depthBits_ == 16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                                  GL_RENDERBUFFER, depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GLES 3.0 does not promise that half-float textures can be drawn into, so completeness is
    // tested. release() drops the partly made objects and zeroes framebuffer_, so the next call
    // tries again.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        error_ = "the device cannot draw into this render texture format";
        return false;
    }
    // One counter serves all render textures and its first number is 1, so a creation_ of 0 means
    // never created.
    static std::uint64_t creations = 0;
    creation_ = ++creations;
    error_.clear();
    return true;
}

void RenderTexture::release() {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    if (depthBuffer_ != 0) glDeleteRenderbuffers(1, &depthBuffer_);
    framebuffer_ = texture_ = depthBuffer_ = 0;
}

std::shared_ptr<Texture2D> RenderTexture::readPixels(const Rect& area) {
    // The second corner is clamped from the first one upwards, so w and h cannot be negative. On a
    // texture 100 pixels wide, x = -10 and width 50 give x0 = 0, x1 = 40 and w = 40.
    const int x0 = std::clamp(static_cast<int>(area.x), 0, width_);
    const int y0 = std::clamp(static_cast<int>(area.y), 0, height_);
    const int x1 = std::clamp(static_cast<int>(area.x + area.width), x0, width_);
    const int y1 = std::clamp(static_cast<int>(area.y + area.height), y0, height_);
    const int w = x1 - x0;
    const int h = y1 - y0;
    auto picture = std::make_shared<Texture2D>(w, h, name());
    // Callers get a picture, not null, even when the area is empty or create() fails; its pixels
    // are then not set here.
    if (w == 0 || h == 0 || !create()) return picture;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
    if (format_ == Format::ARGBHalf) {
        std::vector<float> values(rows.size());
        glReadPixels(x0, y0, w, h, GL_RGBA, GL_FLOAT, values.data());
        std::transform(values.begin(), values.end(), rows.begin(), toByte);
    } else {
        // An R8 texture is read as RGBA too, with green and blue 0 and alpha 255.
        glReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL rows start at the bottom; pictures start at the top.
    std::vector<std::uint8_t> flipped(rows.size());
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    // With h = 3, GL row 0 lands in picture row 2, row 1 stays and row 2 lands in row 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                    flipped.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * stride));
    picture->setPixels(std::move(flipped));
    return picture;
}

std::shared_ptr<RenderTexture> RenderTexture::getTemporary(int width, int height, int depthBits,
                                                           Format format) {
    // This throwaway texture puts the request through the constructor's rounding, so asking for 10
    // depth bits finds a pooled 16-bit texture. create() is not called on it, so it costs no GPU
    // objects.
    const RenderTexture wanted(width, height, depthBits, format);
    for (auto& entry : pool()) {
        const auto& t = entry.texture;
        if (!entry.inUse && t->width() == wanted.width() && t->height() == wanted.height() &&
            t->depth() == wanted.depth() && t->format() == format) {
            // A reused texture is handed over uncleared, so the borrower must clear it or draw
            // over all of it.
            entry.inUse = true;
            return t;
        }
    }
    auto texture = std::make_shared<RenderTexture>(width, height, depthBits, format, "TempBuffer");
    pool().push_back({texture, true});
    return texture;
}

// Only the flag changes: the GPU objects stay for the next matching request, and a texture that is
// not pooled matches no entry.
void RenderTexture::releaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    for (auto& entry : pool())
        if (entry.texture == texture) entry.inUse = false;
}

int RenderTexture::releaseUnusedTemporaries() {
    const auto before = pool().size();
    // This drops the pool's references; a texture that someone else still holds keeps its GPU
    // objects until that holder lets go.
    std::erase_if(pool(), [](const PoolEntry& e) { return !e.inUse; });
    return static_cast<int>(before - pool().size());
}

int RenderTexture::temporaryCount(bool inUseOnly) {
    return static_cast<int>(std::count_if(pool().begin(), pool().end(),
                                          [inUseOnly](const PoolEntry& e) { return !inUseOnly || e.inUse; }));
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(RenderTexture) {
    cls.base<Object>();
    cls.enumeration<RenderTexture::Format>("RenderTextureFormat",
                                           {{"ARGB32", RenderTexture::Format::ARGB32},
                                            {"R8", RenderTexture::Format::R8},
                                            {"ARGBHalf", RenderTexture::Format::ARGBHalf}});
    cls.constructor([](int width, int height, int depthBits) {
        return std::make_shared<RenderTexture>(width, height, depthBits);
    });
    cls.constructor([](int width, int height, int depthBits, RenderTexture::Format format) {
        return std::make_shared<RenderTexture>(width, height, depthBits, format);
    });
    cls.property("width", &RenderTexture::width);
    cls.property("height", &RenderTexture::height);
    cls.property("depth", &RenderTexture::depth);
    cls.property("format", &RenderTexture::format);
    cls.property("colorBuffer", &RenderTexture::colorBuffer);
    cls.property("depthBuffer", &RenderTexture::depthBuffer);
    cls.method("Create", &RenderTexture::create);
    cls.method("Release", &RenderTexture::release);
    cls.method("IsCreated", &RenderTexture::isCreated);
    // The lambda supplies the default format, because default arguments are lost when a function
    // is passed by pointer.
    cls.staticMethod("GetTemporary", [](int width, int height, int depthBits) {
        return RenderTexture::getTemporary(width, height, depthBits);
    });
    cls.staticMethod("ReleaseTemporary", &RenderTexture::releaseTemporary);
}

}  // namespace qelt
