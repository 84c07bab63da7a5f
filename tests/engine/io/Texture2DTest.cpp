/*
 * Checks the decoding and encoding of pictures: PNG without loss, JPEG within a tolerance, and
 * refusal of data that is no picture, is cut short or declares too large a size. Inputs are made
 * in memory, by the texture's own encoder, by stb or by hand for the oversized headers. Failures
 * have to return nothing and give a reason in the error string.
 */
#include "engine/assets/Texture2D.h"

#include "tests/engine/io/TestFiles.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

namespace qelt {
namespace {

// This is the write callback for stb, which may deliver the file in several pieces, so each piece
// is added behind the earlier ones.
void append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

TEST(Texture2DTest, PngRoundTripKeepsPixelsExactly) {
    Texture2D source(3, 2, "src");
    source.setPixel(0, 0, {10, 20, 30, 40});
    // The alpha of 0 checks that colour values survive under a fully transparent pixel.
    source.setPixel(2, 1, {255, 254, 253, 0});
    auto decoded = Texture2D::decode(source.encodeToPNG(), "copy");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name(), "copy");
    EXPECT_EQ(decoded->width(), 3);
    EXPECT_EQ(decoded->height(), 2);
    EXPECT_EQ(decoded->pixels(), source.pixels());
    EXPECT_EQ(decoded->pixel(0, 0), (Texture2D::Pixel{10, 20, 30, 40}));
    EXPECT_EQ(decoded->pixel(9, 9), (Texture2D::Pixel{255, 254, 253, 0}));  // clamped to the corner
}

TEST(Texture2DTest, JpegDecodesToOpaqueRgba) {
    // The picture is one flat grey of 8 x 8 pixels with three channels. JPEG is lossy, hence the
    // tolerance of 3 below, and it has no alpha, so alpha has to come out as 255.
    std::vector<std::uint8_t> rgb(8 * 8 * 3, 200);
    Bytes jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(append, &jpeg, 8, 8, 3, rgb.data(), 95));
    auto texture = Texture2D::decode(jpeg);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 8);
    auto p = texture->pixel(4, 4);
    EXPECT_NEAR(p[0], 200, 3);
    EXPECT_EQ(p[3], 255);
}

TEST(Texture2DTest, NonPicturesAndDamagedPicturesAreRefused) {
    Bytes png = Texture2D(4, 4).encodeToPNG();
    // The cases fail at different depths: no data, foreign data, another picture format, the eight
    // signature bytes alone, and a real picture cut in half.
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"text", toBytes("<html>not found</html>")},
        {"gif", toBytes("GIF89a....")},
        {"png header only", Bytes(png.begin(), png.begin() + 8)},
        {"truncated png", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))},
    };
    for (auto& [label, data] : cases) {
        std::string error;
        EXPECT_FALSE(Texture2D::decode(data, {}, &error)) << label;
        EXPECT_FALSE(error.empty()) << label;
    }
    Texture2D kept(1, 1);
    // A failed load has to leave the existing picture as it was, so the width is still 1
    // afterwards.
    EXPECT_FALSE(kept.loadImage(toBytes("junk")));
    EXPECT_EQ(kept.width(), 1);
    // A 1 x 1 RGBA picture takes four bytes, so three are refused.
    EXPECT_FALSE(kept.setPixels({1, 2, 3}));
}

// A PNG signature and header that declare a size; stb reads the size without the pixel data.
Bytes pngDeclaring(std::uint32_t width, std::uint32_t height) {
    // After the eight signature bytes comes the header chunk: its length of 13, then its name. The
    // 13 bytes are width, height and five single bytes.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores numbers with the high byte first, so 8192 is written as 0, 0, 32, 0.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
    // These are the five remaining header bytes, for 8 bits a channel in RGBA, and four bytes in
    // the place of the checksum.
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return png;
}

TEST(Texture2DTest, PicturesLargerThanTheLimitAreRefusedBeforeDecoding) {
    // The limit holds for each side and not for the area: 8193 x 1 is a small picture and still
    // refused. Decoded to RGBA, 12000 x 12000 would take 576,000,000 bytes.
    for (auto [width, height] : {std::pair{12000u, 12000u}, std::pair{8193u, 1u}, std::pair{1u, 8193u}}) {
        std::string error;
        EXPECT_FALSE(Texture2D::decode(pngDeclaring(width, height), {}, &error)) << width << "x" << height;
        EXPECT_NE(error.find("is larger than 8192 pixels a side"), std::string::npos) << error;
    }
    // At the limit the size is accepted and decoding goes on (and fails here for the missing data).
    std::string error;
    EXPECT_FALSE(Texture2D::decode(pngDeclaring(8192, 1), {}, &error));
    EXPECT_EQ(error.find("larger than"), std::string::npos) << error;
}

}  // namespace
}  // namespace qelt
