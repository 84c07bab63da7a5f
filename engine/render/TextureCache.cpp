/*
 * Maps each picture's instance id to the GL texture that holds its copy. A lookup that hits
 * returns at once; a miss first sweeps out the copies of dead pictures, then flips the rows,
 * uploads them and records the new texture. The cache does not notice changed pixels itself, so
 * whoever changes them must call invalidate().
 */
#include "engine/render/TextureCache.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <unordered_map>

#include "engine/assets/Texture2D.h"

namespace qelt {

namespace {

// The weak lifeline lets the cache see that a picture is gone without keeping it alive.
struct Upload {
    std::weak_ptr<ObjectLifeline> lifeline;
    GLuint texture = 0;
};

std::unordered_map<Object::InstanceId, Upload>& uploads() {
    static std::unordered_map<Object::InstanceId, Upload> map;
    return map;
}

// Leaves the new texture bound to GL_TEXTURE_2D on the active unit. Null pixels are not passed by
// either caller.
GLuint makeTexture(int width, int height, const std::uint8_t* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// A copy goes when its lifeline has expired, no longer points to an object, or is marked
// destroyed; the GL texture is deleted before its entry, which holds the only record of its name.
void dropFreed() {
    std::erase_if(uploads(), [](auto& item) {
        auto life = item.second.lifeline.lock();
        if (life && life->object != nullptr && !life->destroyed) return false;
        glDeleteTextures(1, &item.second.texture);
        return true;
    });
}

}  // namespace

unsigned TextureCache::glTexture(const std::shared_ptr<Texture2D>& picture) {
    if (!picture || picture->isDestroyed() || picture->width() == 0 || picture->height() == 0) return white();
    auto& map = uploads();
    if (auto it = map.find(picture->instanceId()); it != map.end()) return it->second.texture;
    dropFreed();
    // Pictures keep their rows from the top; texture coordinate v = 0 is the bottom row, so the
    // rows go up in reverse.
    const int w = picture->width();
    const int h = picture->height();
    std::vector<std::uint8_t> rows(picture->pixels().size());
    // Four bytes per texel. With h = 4, row 0 is copied to row 3 and row 1 to row 2.
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(picture->pixels().begin() + static_cast<std::ptrdiff_t>(y * stride), stride,
                    rows.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * stride));
    const GLuint texture = makeTexture(w, h, rows.data());
    map[picture->instanceId()] = Upload{picture->lifeline(), texture};
    return texture;
}

// Only drops the copy; the next glTexture() for this picture misses and uploads the current
// pixels. A picture without a copy is left alone.
void TextureCache::invalidate(const Texture2D& picture) {
    auto& map = uploads();
    if (auto it = map.find(picture.instanceId()); it != map.end()) {
        glDeleteTextures(1, &it->second.texture);
        map.erase(it);
    }
}

// Made on the first call and shared by all later ones, so callers must not delete it.
unsigned TextureCache::white() {
    static GLuint texture = 0;
    if (texture == 0) {
        const std::uint8_t pixel[4] = {255, 255, 255, 255};
        texture = makeTexture(1, 1, pixel);
    }
    return texture;
}

}  // namespace qelt
