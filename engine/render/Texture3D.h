#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace qelt {

// A volume texture, sampled by sampler3D uniforms. Alpha8 keeps one byte per texel that shaders
// read as alpha (colour 0, 0, 0, a); RGBA32 keeps four. Texels are given x fastest, then y, then z.
class Texture3D : public Object {
    QELT_OBJECT(Texture3D)
public:
    enum class Format { Alpha8, RGBA32 };

    // Sizes below 1 count as 1.
    Texture3D(int width, int height, int depth, Format format, std::string name = {});
    ~Texture3D() override;

    // A cube of size³ Alpha8 texels from a noise file's bytes, uploaded. A missing file or one of the
    // wrong length is logged as the game's noise loaders have always logged it, and gives null.
    static std::shared_ptr<Texture3D> noiseCube(const std::vector<std::uint8_t>* bytes, int size);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    int depth() const noexcept { return depth_; }
    Format format() const noexcept { return format_; }
    const std::vector<std::uint8_t>& pixels() const noexcept { return pixels_; }
    // False (unchanged) when the size is not width * height * depth * bytes per texel.
    bool setPixelData(std::vector<std::uint8_t> data);
    // Sends the texels to the GPU (done by the first draw that samples it, too).
    void apply();

    unsigned glTexture();

private:
    int width_;
    int height_;
    int depth_;
    Format format_;
    std::vector<std::uint8_t> pixels_;
    unsigned texture_ = 0;
    bool dirty_ = true;
};

}  // namespace qelt
