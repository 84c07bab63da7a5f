/*
 * Declares a four-byte RGBA colour whose equality is exact and counts alpha.
 */
#pragma once

#include <cstdint>
#include <string>

namespace qelt {

// Colour with byte channels.
struct Color32 {
    // A default colour is transparent black, since alpha starts at 0 too.
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}

    // Throws std::out_of_range for an index outside 0..3.
    std::uint8_t& operator[](int i);
    std::uint8_t operator[](int i) const;

    // "RGBA(255, 0, 0, 255)"
    std::string toString() const;

    static Color32 lerp(const Color32& a, const Color32& b, float t);
    // A t outside 0..1 extrapolates, and a channel that leaves 0..255 stops at the nearer end: 200
    // to 250 at t 2 gives 255.
    static Color32 lerpUnclamped(const Color32& a, const Color32& b, float t);
};

constexpr bool operator==(const Color32& a, const Color32& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
constexpr bool operator!=(const Color32& a, const Color32& b) {
    return !(a == b);
}

}  // namespace qelt
