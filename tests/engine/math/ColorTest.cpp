/*
 * Checks colour conversions and arithmetic for the float Color and the byte Color32. Conversions
 * between RGB and HSV, gamma and linear, and float and byte are driven by expected values, and
 * several are also run back to the starting colour. The remaining tests pin down where values are
 * clamped and where they may leave the 0 to 1 range. Float colours are mostly compared with a
 * tolerance, byte colours exactly.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "tests/engine/math/MathTestUtil.h"

namespace qelt {
namespace {

using qelt::testing::nearColor;

TEST(Color, HsvRoundTrips) {
    struct Case {
        Color rgb;
        float h;
        float s;
        float v;
    };
    // Hue is a fraction of a full turn. For (0.2, 0.4, 0.3) green is largest and the spread is
    // 0.2, so hue is (2 + (0.3 - 0.2) / 0.2) / 6 = 0.41667 and saturation is 0.2 / 0.4 = 0.5. In
    // the last case the raw hue is -0.5 sixths and wraps to 5.5 / 6. The yellow constant is not
    // pure (1, 1, 0), which would have hue 1/6 and saturation 1.
    const Case cases[] = {
        {Color::red, 0.0f, 1.0f, 1.0f},
        {Color::green, 1.0f / 3.0f, 1.0f, 1.0f},
        {Color::blue, 2.0f / 3.0f, 1.0f, 1.0f},
        {Color::yellow, 0.15338645f, 0.98431373f, 1.0f},
        {Color::magenta, 5.0f / 6.0f, 1.0f, 1.0f},
        {Color::gray, 0.0f, 0.0f, 0.5f},
        {Color::black, 0.0f, 0.0f, 0.0f},
        {{0.2f, 0.4f, 0.3f, 1.0f}, 0.41666667f, 0.5f, 0.4f},
        {{0.5f, 0.25f, 0.375f, 1.0f}, 0.91666667f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that all three outputs are written even for gray and black, where
        // hue has no meaning and must come back as 0.
        float h = -1.0f, s = -1.0f, v = -1.0f;
        Color::RGBToHSV(c.rgb, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5f) << c.rgb.toString();
        EXPECT_NEAR(s, c.s, 1e-5f) << c.rgb.toString();
        EXPECT_NEAR(v, c.v, 1e-5f) << c.rgb.toString();
        EXPECT_TRUE(nearColor(Color::HSVToRGB(h, s, v), c.rgb, 1e-5f)) << c.rgb.toString();
    }
}

TEST(Color, HsvHdrAndClamping) {
    EXPECT_TRUE(nearColor(Color::HSVToRGB(0.0f, 1.0f, 2.0f), {2.0f, 0.0f, 0.0f, 1.0f}));
    // Passing false as the last argument limits the result to 1; the default lets a value of 2
    // through.
    EXPECT_TRUE(nearColor(Color::HSVToRGB(0.0f, 1.0f, 2.0f, false), Color::red));
    // Hue 1 is a full turn and must land on red again.
    EXPECT_TRUE(nearColor(Color::HSVToRGB(1.0f, 1.0f, 1.0f), Color::red));
}

TEST(Color, GammaAndLinearPerChannelAlphaUntouched) {
    Color c{0.5f, 0.0f, 1.0f, 0.5f};
    EXPECT_TRUE(nearColor(c.linear(), {0.21404114f, 0.0f, 1.0f, 0.5f}, 1e-5f));
    EXPECT_TRUE(nearColor(c.linear().gamma(), c, 1e-5f));
    // 0.0031308 sits where the sRGB curve changes from its linear part to its power part:
    // 0.0031308 * 12.92 = 0.04045.
    EXPECT_TRUE(nearColor(Color(0.21404114f, 0.5f, 0.0031308f, 0.25f).gamma(),
                          {0.5f, 0.73535698f, 0.04045f, 0.25f}, 1e-5f));
}

TEST(Color, Color32Conversion) {
    struct Case {
        Color in;
        Color32 out;
    };
    // Channels are clamped, scaled by 255 and rounded with ties going to the even number, so 0.5
    // gives 0 while 1.5 and 2.5 both give 2. Likewise 0.998 * 255 = 254.49 gives 254, and 0.002 *
    // 255 = 0.51 gives 1.
    const Case cases[] = {
        {Color::white, {255, 255, 255, 255}},
        {Color::clear, {0, 0, 0, 0}},
        {{0.5f, 0.25f, 0.75f, 1.0f}, {128, 64, 191, 255}},  // 127.5 -> 128 (even), 63.75 -> 64, 191.25 -> 191
        {{2.0f, -1.0f, 0.998f, 0.002f}, {255, 0, 254, 1}},
        {{1.0f / 255.0f, 0.5f / 255.0f, 1.5f / 255.0f, 2.5f / 255.0f}, {1, 0, 2, 2}},
    };
    for (const Case& c : cases) {
        Color32 got = c.in.toColor32();
        EXPECT_EQ(got, c.out) << c.in.toString() << " -> " << got.toString();
    }
    Color back = Color32(255, 0, 51, 128);
    EXPECT_TRUE(nearColor(back, {1.0f, 0.0f, 0.2f, 128.0f / 255.0f}, 1e-6f));
    EXPECT_EQ(static_cast<Color32>(Color::red), Color32(255, 0, 0, 255));
}

TEST(Color, OperatorsAndHelpers) {
    Color a{0.2f, 0.4f, 0.6f, 0.8f};
    EXPECT_TRUE(nearColor(a + a, {0.4f, 0.8f, 1.2f, 1.6f}));
    EXPECT_TRUE(nearColor(a - a, Color::clear));
    EXPECT_TRUE(nearColor(a * Color::gray, {0.1f, 0.2f, 0.3f, 0.8f}));
    EXPECT_TRUE(nearColor(a * 0.5f, {0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(nearColor(a / 2.0f, {0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(nearColor(Color::lerp(Color::black, Color::white, 0.25f), {0.25f, 0.25f, 0.25f, 1.0f}));
    EXPECT_TRUE(nearColor(Color::lerp(Color::black, Color::white, 3.0f), Color::white));
    // Alpha stays 1 because both ends have alpha 1; only the differing channels overshoot.
    EXPECT_TRUE(nearColor(Color::lerpUnclamped(Color::black, Color::white, 2.0f), {2.0f, 2.0f, 2.0f, 1.0f}));
    EXPECT_FLOAT_EQ(Color::white.grayscale(), 1.0f);
    EXPECT_FLOAT_EQ(Color::red.grayscale(), 0.299f);
    // Alpha is left out: it is 0.8 here, yet the answer is 0.6.
    EXPECT_FLOAT_EQ(a.maxColorComponent(), 0.6f);
    // Color equality is approximate: a difference of 0.000001 still counts as equal, 0.01 does
    // not.
    EXPECT_EQ(a, Color(0.2f, 0.4f, 0.6f, 0.800001f));
    EXPECT_NE(a, Color(0.2f, 0.4f, 0.6f, 0.81f));
    EXPECT_EQ(Color(1.0f, 0.5f, 0.0f).a, 1.0f);
    EXPECT_EQ(a[3], 0.8f);
    EXPECT_THROW(a[4], std::out_of_range);
    EXPECT_EQ(Color::grey, Color::gray);
    EXPECT_EQ(Color::cyan, Color(0.0f, 1.0f, 1.0f, 1.0f));
}

TEST(Color, Text) {
    EXPECT_EQ(Color::red.toString(), "RGBA(1.000, 0.000, 0.000, 1.000)");
    EXPECT_EQ(Color32(255, 0, 10, 1).toString(), "RGBA(255, 0, 10, 1)");
}

TEST(Color32, Lerp) {
    Color32 a{0, 100, 200, 255};
    Color32 b{100, 0, 250, 255};
    EXPECT_EQ(Color32::lerp(a, b, 0.5f), Color32(50, 50, 225, 255));
    EXPECT_EQ(Color32::lerp(a, b, 5.0f), b);
    // Out-of-range results saturate instead of wrapping.
    EXPECT_EQ(Color32::lerpUnclamped(a, b, 3.0f), Color32(255, 0, 255, 255));
    // Factor -1 gives red 0 - 100 = -100, held at 0, green 100 + 100 = 200 and blue 200 - 50 =
    // 150.
    EXPECT_EQ(Color32::lerpUnclamped(a, b, -1.0f), Color32(0, 200, 150, 255));
}

}  // namespace
}  // namespace qelt
