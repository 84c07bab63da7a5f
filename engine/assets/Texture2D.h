#pragma once

#include "engine/assets/Asset.h"
#include "engine/assets/Bytes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelt {

// A picture in memory: width, height and RGBA pixels, 8 bits a channel, rows from the top.
class Texture2D : public Asset {
    QELT_OBJECT(Texture2D)
public:
    using Pixel = std::array<std::uint8_t, 4>;

    // Pictures wider or taller than this are refused before decoding: a few hundred kilobytes of
    // compressed data can declare gigabytes of pixels.
    static inline int MaxDecodedSize = 8192;

    // A transparent black picture of the given size (negative sizes count as 0).
    Texture2D(int width, int height, std::string name = {});

    // Decodes PNG or JPEG bytes; null with `error` filled when the data is not a picture it can read
    // or is larger than MaxDecodedSize a side.
    static std::shared_ptr<Texture2D> decode(const Bytes& encoded, std::string name = {},
                                             std::string* error = nullptr);
    // Replaces size and pixels with the decoded picture; false (unchanged) on bad data.
    bool loadImage(const Bytes& encoded, std::string* error = nullptr);
    Bytes encodeToPNG() const;
    // Baseline JPEG at quality 1 to 100 (75 is the engine's default); alpha is dropped.
    Bytes encodeToJPG(int quality = 75) const;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    const std::vector<std::uint8_t>& pixels() const noexcept { return pixels_; }
    // False (unchanged) when the size is not width * height * 4.
    bool setPixels(std::vector<std::uint8_t> rgba);
    // Out-of-range coordinates are clamped to the edge, as texture sampling does.
    Pixel pixel(int x, int y) const;
    void setPixel(int x, int y, Pixel value);

protected:
    void releaseContent() noexcept override;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace qelt
