/*
 * Gives byte colours checked channel access, text output and blending. lerp limits t and hands
 * over to lerpUnclamped, which blends in float and sends the channels through toByte to bring them
 * back to bytes.
 */
#include "engine/math/Color32.h"

#include <algorithm>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace qelt {

namespace {

// Unclamped interpolation may leave the byte range; converting such a float to a byte is undefined.
std::uint8_t toByte(float v) {
    // The cast drops the fraction, so 127.5 becomes 127.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

std::uint8_t& Color32::operator[](int i) {
    switch (i) {
        case 0:
            return r;
        case 1:
            return g;
        case 2:
            return b;
        case 3:
            return a;
        default:
            throw std::out_of_range("Invalid Color32 index!");
    }
}

std::uint8_t Color32::operator[](int i) const {
    return const_cast<Color32&>(*this)[i];
}

std::string Color32::toString() const {
    return "RGBA(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", " +
           std::to_string(a) + ")";
}

Color32 Color32::lerp(const Color32& x, const Color32& y, float t) {
    return lerpUnclamped(x, y, Mathf::clamp01(t));
}

Color32 Color32::lerpUnclamped(const Color32& x, const Color32& y, float t) {
    // Bytes promote to int before the subtraction, so a falling channel works: 200 to 100 at t
    // 0.25 gives 200 - 25 = 175.
    return {toByte(x.r + (y.r - x.r) * t), toByte(x.g + (y.g - x.g) * t), toByte(x.b + (y.b - x.b) * t),
            toByte(x.a + (y.a - x.a) * t)};
}

}  // namespace qelt
