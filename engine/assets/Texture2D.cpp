/*
 * Holds pictures as RGBA bytes and converts them from and to PNG and JPEG through the stb
 * libraries. Loading checks the signature, the data length and the declared size before it
 * decodes, and changes the texture only after decoding has succeeded. The pixel buffer is kept at
 * width * height * 4 bytes, which the pixel access and the encoders rely on. The last part
 * registers the texture for scripts.
 */
#include "engine/assets/Texture2D.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qelt {

namespace {

bool isPng(const Bytes& b) {
    static constexpr std::uint8_t magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= sizeof magic && std::memcmp(b.data(), magic, sizeof magic) == 0;
}

bool isJpeg(const Bytes& b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// The stb writers may call this many times for one picture, so it appends; `context` is the output
// buffer passed by the encoders.
void appendToBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// The buffer size uses the clamped members, not the parameters, so width_ and height_ must stay
// declared before pixels_. A 2x3 picture gets 24 bytes.
Texture2D::Texture2D(int width, int height, std::string name)
    : Asset(std::move(name)),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 4, 0) {}

std::shared_ptr<Texture2D> Texture2D::decode(const Bytes& encoded, std::string name, std::string* error) {
    auto texture = std::make_shared<Texture2D>(0, 0, std::move(name));
    if (!texture->loadImage(encoded, error)) return nullptr;
    return texture;
}

bool Texture2D::loadImage(const Bytes& encoded, std::string* error) {
    if (!isPng(encoded) && !isJpeg(encoded)) {
        if (error) *error = "not a PNG or JPEG picture";
        return false;
    }
    // stb takes the length as an int, so this check must come before the casts below.
    if (encoded.size() > static_cast<std::size_t>(INT32_MAX)) {
        if (error) *error = "picture data too large";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Reads only the header, so the size is known before memory for the pixels is allocated. At
    // the default limit, 8192x8192 takes 256 MiB.
    if (!stbi_info_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &channels)) {
        if (error) *error = std::string("picture decode failed: ") + stbi_failure_reason();
        return false;
    }
    if (w > MaxDecodedSize || h > MaxDecodedSize) {
        if (error)
            *error = "picture of " + std::to_string(w) + "x" + std::to_string(h) + " is larger than " +
                     std::to_string(MaxDecodedSize) + " pixels a side";
        return false;
    }
    // The final 4 forces RGBA output whatever the file holds; `channels` still receives the file's
    // own count.
    stbi_uc* decoded =
        stbi_load_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &channels, 4);
    if (!decoded) {
        if (error) *error = std::string("picture decode failed: ") + stbi_failure_reason();
        return false;
    }
    width_ = w;
    height_ = h;
    pixels_.assign(decoded, decoded + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(decoded);
    return true;
}

Bytes Texture2D::encodeToPNG() const {
    Bytes out;
    // A picture without area, such as a destroyed one, gives empty bytes.
    if (width_ == 0 || height_ == 0) return out;
    stbi_write_png_to_func(appendToBytes, &out, width_, height_, 4, pixels_.data(), width_ * 4);
    return out;
}

Bytes Texture2D::encodeToJPG(int quality) const {
    Bytes out;
    if (width_ == 0 || height_ == 0) return out;
    stbi_write_jpg_to_func(appendToBytes, &out, width_, height_, 4, pixels_.data(),
                           std::clamp(quality, 1, 100));
    return out;
}

bool Texture2D::setPixels(std::vector<std::uint8_t> rgba) {
    // Compared as size_t, so the product is not computed in int.
    if (rgba.size() != static_cast<std::size_t>(width_) * height_ * 4) return false;
    pixels_ = std::move(rgba);
    return true;
}

Texture2D::Pixel Texture2D::pixel(int x, int y) const {
    // Must precede the clamps: with no width the upper bound would be -1, below the lower bound,
    // which std::clamp does not allow.
    if (width_ == 0 || height_ == 0) return {0, 0, 0, 0};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Rows are packed without padding: in a picture 4 wide, pixel (1, 2) starts at byte (2 * 4 +
    // 1) * 4 = 36.
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Texture2D::setPixel(int x, int y, Pixel value) {
    // Unlike reads, writes outside the picture are dropped, not moved to the edge.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::memcpy(&pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4], value.data(), 4);
}

void Texture2D::releaseContent() noexcept {
    // Swapping with an empty vector gives the memory back, which clear() would not; zeroing the
    // size keeps it in step with the empty buffer.
    std::vector<std::uint8_t>().swap(pixels_);
    width_ = height_ = 0;
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Texture2D) {
    cls.base<Asset>();
    cls.property("width", &Texture2D::width);
    cls.property("height", &Texture2D::height);
    cls.method("LoadImage", [](Texture2D& t, const Bytes& data) { return t.loadImage(data); });
    cls.method("EncodeToPNG", &Texture2D::encodeToPNG);
    // A member pointer does not carry the default quality, so the call without arguments is
    // registered separately.
    cls.method("EncodeToJPG", [](const Texture2D& t) { return t.encodeToJPG(); });
    cls.method("EncodeToJPG", &Texture2D::encodeToJPG);
}

}  // namespace qelt
