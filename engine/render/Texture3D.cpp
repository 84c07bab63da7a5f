/*
 * Keeps a volume's texels in memory and copies them to an OpenGL ES 3D texture when needed. New
 * texels only set a dirty flag; apply() does the upload and clears it, and glTexture() calls
 * apply() first whenever the copy is stale or was never made. The noise loader checks the length
 * of its bytes, then goes through the same steps.
 */
#include "engine/render/Texture3D.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/render/GraphicsDevice.h"

namespace qelt {

Texture3D::Texture3D(int width, int height, int depth, Format format, std::string name)
    : Object(std::move(name)),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      depth_(std::max(1, depth)),
      format_(format) {
    pixels_.resize(static_cast<std::size_t>(width_) * height_ * depth_ * (format_ == Format::Alpha8 ? 1 : 4));
}

Texture3D::~Texture3D() {
    // Zero means nothing was uploaded, so a texture used only in memory makes no GL call here.
    if (texture_ != 0) glDeleteTextures(1, &texture_);
}

bool Texture3D::setPixelData(std::vector<std::uint8_t> data) {
    if (data.size() != pixels_.size()) return false;
    pixels_ = std::move(data);
    dirty_ = true;
    return true;
}

void Texture3D::apply() {
    // Without an open device the dirty flag stays set, so a later glTexture() tries again; until
    // then it returns 0.
    if (GraphicsDevice::open() == nullptr) return;
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_3D, texture_);
    // Rows are packed without padding. Under GL's default alignment of 4, an Alpha8 row 5 texels
    // wide would be read as 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (format_ == Format::Alpha8) {
        // One red channel shown to shaders as alpha over black.
        glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, width_, height_, depth_, 0, GL_RED, GL_UNSIGNED_BYTE,
                     pixels_.data());
        // Without the swizzles a sampler would return the byte in red with alpha 1; with them a
        // byte of 255 reads as (0, 0, 0, 1).
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    } else {
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width_, height_, depth_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels_.data());
    }
    // Only level 0 is given, and GL's default minifying filter expects mipmaps, so a filter
    // without them must be set for the texture to be complete.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
    glBindTexture(GL_TEXTURE_3D, 0);
    dirty_ = false;
}

unsigned Texture3D::glTexture() {
    if (dirty_ || texture_ == 0) apply();
    return texture_;
}

std::shared_ptr<Texture3D> Texture3D::noiseCube(const std::vector<std::uint8_t>* bytes, int size) {
    Console& console = Engine::current().console();
    if (!bytes) {
        console.error("Fail to open Noise 3D Data");
        return nullptr;
    }
    // The cube is computed in 64 bits so that a huge size cannot wrap round to the file's length.
    const std::int64_t side = size;
    // A size of 4 needs exactly 64 bytes. Testing the size first matters for 0: an empty file
    // would match 0 * 0 * 0, yet the constructor would make a cube of one texel.
    if (size < 1 || static_cast<std::int64_t>(bytes->size()) != side * side * side) {
        const std::string n = std::to_string(size);
        console.error("Noise 3D Data file has not the proper size " + n + "x" + n + "x" + n);
        return nullptr;
    }
    auto texture = std::make_shared<Texture3D>(size, size, size, Format::Alpha8);
    texture->setPixelData(*bytes);
    texture->apply();
    return texture;
}

}  // namespace qelt
