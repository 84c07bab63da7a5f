/*
 * Lets one draw write into several colour textures, with an optional depth texture, through a
 * single framebuffer. The constructor only checks that the textures fit together and throws if
 * they do not. GL work waits for bind(), which creates the textures, builds the framebuffer when
 * it is absent or outdated, and makes it current. When bind() fails it returns false and leaves
 * the reason in error_.
 */
#include "engine/render/RenderTargetSet.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/render/GraphicsDevice.h"
#include "engine/render/RenderTexture.h"

namespace qelt {

namespace {

std::vector<const RenderTexture*> raw(const std::vector<std::shared_ptr<RenderTexture>>& textures) {
    std::vector<const RenderTexture*> out;
    out.reserve(textures.size());
    for (const auto& t : textures) out.push_back(t.get());
    return out;
}

}  // namespace

RenderTargetSet::RenderTargetSet(std::vector<std::shared_ptr<RenderTexture>> colors,
                                 std::shared_ptr<RenderTexture> depth)
    : colors_(std::move(colors)), depth_(std::move(depth)) {
    // check() skips null entries, so they are refused here; the other methods dereference every
    // colour texture without testing it.
    for (std::size_t i = 0; i < colors_.size(); ++i)
        if (!colors_[i]) throw std::invalid_argument(fmt::format("colour buffer {} has no texture", i));
    // Reads the members, since the parameters have already been moved from.
    if (std::string why = check(raw(colors_), depth_.get(), colorTargetLimit()); !why.empty())
        throw std::invalid_argument(why);
}

RenderTargetSet::~RenderTargetSet() {
    releaseFramebuffer();
}

int RenderTargetSet::colorTargetLimit() {
    const GraphicsDevice* device = GraphicsDevice::current();
    return device != nullptr ? device->maxColorTargets() : kUnknownDeviceLimit;
}

// Returns the reason the textures cannot be used together, or an empty string when they can. Null
// entries are skipped but keep their index: for 256x256, null, 128x256 the message names colour
// buffer 2.
std::string RenderTargetSet::check(const std::vector<const RenderTexture*>& colors,
                                   const RenderTexture* depth, int limit) {
    if (colors.empty()) return "no colour buffers to draw into";
    if (static_cast<int>(colors.size()) > limit)
        return fmt::format("{} colour buffers, but the device draws into at most {} at once", colors.size(),
                           limit);
    const RenderTexture* first = nullptr;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const RenderTexture* t = colors[i];
        if (t == nullptr) continue;
        for (std::size_t j = 0; j < i; ++j)
            if (colors[j] == t) return fmt::format("colour buffers {} and {} are the same texture", j, i);
        if (first == nullptr) {
            first = t;
        } else if (t->width() != first->width() || t->height() != first->height()) {
            return fmt::format("colour buffer {} is {}x{}, the others {}x{}: all must have one size", i,
                               t->width(), t->height(), first->width(), first->height());
        }
    }
    if (depth != nullptr && first != nullptr &&
        (depth->width() != first->width() || depth->height() != first->height()))
        return fmt::format("the depth buffer is {}x{}, the colour buffers {}x{}: all must have one size",
                           depth->width(), depth->height(), first->width(), first->height());
    return {};
}

// The constructor refuses an empty list and unequal sizes, so the first texture answers for the
// set.
int RenderTargetSet::width() const {
    return colors_.front()->width();
}

int RenderTargetSet::height() const {
    return colors_.front()->height();
}

bool RenderTargetSet::contains(const RenderTexture* texture) const {
    return texture != nullptr && std::any_of(colors_.begin(), colors_.end(),
                                             [texture](const auto& t) { return t.get() == texture; });
}

// Compares pointers in order, so a set of A, B does not match a request for B, A.
bool RenderTargetSet::holds(const std::vector<std::shared_ptr<RenderTexture>>& colors,
                            const std::shared_ptr<RenderTexture>& depth) const {
    return colors == colors_ && depth == depth_;
}

bool RenderTargetSet::bind() {
    if (GraphicsDevice::open() == nullptr) {
        error_ = "no graphics device: " + GraphicsDevice::error();
        return false;
    }
    for (const auto& t : colors_) {
        if (!t->create()) {
            error_ = t->error();
            return false;
        }
    }
    if (depth_ && !depth_->create()) {
        error_ = depth_->error();
        return false;
    }
    // Taken after create(), so the numbers describe the textures as they are now. The depth number
    // comes last, 0 meaning no depth. If {3, 5, 0} was attached and the second texture now reports
    // 6, the lists differ and the framebuffer is rebuilt.
    std::vector<std::uint64_t> creations;
    for (const auto& t : colors_) creations.push_back(t->creation());
    creations.push_back(depth_ ? depth_->creation() : 0u);
    if (framebuffer_ == 0 || creations != attached_) {
        attached_ = std::move(creations);
        if (!build()) return false;
    }
    // Needed even right after build(), which leaves framebuffer 0 bound.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width(), height());
    return true;
}

bool RenderTargetSet::build() {
    releaseFramebuffer();
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    std::vector<GLenum> drawBuffers;
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        const auto point = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, colors_[i]->texture(), 0);
        drawBuffers.push_back(point);
    }
    // A 16-bit depth buffer carries no stencil, so it goes to the depth point alone; other depths
    // fill the combined point.
    if (depth_ && depth_->depthRenderbuffer() != 0)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  depth_->depth() == 16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                                  GL_RENDERBUFFER, depth_->depthRenderbuffer());
    // A new framebuffer draws only into attachment 0 until told otherwise. The list is stored in
    // the framebuffer, so setting it once per build is enough.
    glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Resets the name to 0, which makes the next bind() try to build again.
        releaseFramebuffer();
        error_ = fmt::format("the device cannot draw into these {} colour buffers together (status 0x{:x})",
                             colors_.size(), status);
        return false;
    }
    error_.clear();
    return true;
}

void RenderTargetSet::releaseFramebuffer() {
    // Framebuffers belong to the device; without one open there is nothing to free.
    if (framebuffer_ != 0 && GraphicsDevice::current() != nullptr) glDeleteFramebuffers(1, &framebuffer_);
    // Cleared even when no device is open, so a stale name is never bound on a later device.
    framebuffer_ = 0;
}

}  // namespace qelt
