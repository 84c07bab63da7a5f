#pragma once

#include <string>

#include "engine/math/Color32.h"
#include "engine/math/Vector4.h"

namespace qelt {

// Floating-point RGBA colour; components are usually in [0, 1] but HDR values are kept.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_), a(1.0f) {}
    // Byte channels to [0, 1].
    constexpr Color(const Color32& c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}
    explicit constexpr Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}

    static const Color white;
    static const Color black;
    static const Color red;
    static const Color green;
    static const Color blue;
    static const Color yellow;
    static const Color cyan;
    static const Color magenta;
    static const Color gray;
    static const Color grey;
    static const Color clear;

    // Throws std::out_of_range for an index outside 0..3.
    float& operator[](int i);
    float operator[](int i) const;

    // sRGB to linear per channel, alpha untouched.
    Color linear() const;
    // Linear to sRGB per channel, alpha untouched.
    Color gamma() const;
    float grayscale() const;
    float maxColorComponent() const;
    // Each channel clamped to [0, 1], scaled by 255 and rounded to the nearest byte.
    Color32 toColor32() const;
    constexpr Vector4 toVector4() const { return {r, g, b, a}; }
    explicit constexpr operator Vector4() const { return {r, g, b, a}; }
    explicit operator Color32() const { return toColor32(); }
    std::string toString() const;
    std::string toString(int decimals) const;

    static Color lerp(const Color& a, const Color& b, float t);
    static Color lerpUnclamped(const Color& a, const Color& b, float t);
    // h, s, v in [0, 1].
    static void RGBToHSV(const Color& rgb, float& h, float& s, float& v);
    // Alpha is 1. With hdr false the result is clamped to [0, 1].
    static Color HSVToRGB(float h, float s, float v, bool hdr = true);

    Color& operator+=(const Color& o) {
        r += o.r;
        g += o.g;
        b += o.b;
        a += o.a;
        return *this;
    }
    Color& operator-=(const Color& o) {
        r -= o.r;
        g -= o.g;
        b -= o.b;
        a -= o.a;
        return *this;
    }
    Color& operator*=(float d) {
        r *= d;
        g *= d;
        b *= d;
        a *= d;
        return *this;
    }
};

constexpr Color operator+(const Color& a, const Color& b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
constexpr Color operator-(const Color& a, const Color& b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}
constexpr Color operator*(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
constexpr Color operator*(const Color& a, float d) {
    return {a.r * d, a.g * d, a.b * d, a.a * d};
}
constexpr Color operator*(float d, const Color& a) {
    return {a.r * d, a.g * d, a.b * d, a.a * d};
}
constexpr Color operator/(const Color& a, float d) {
    return {a.r / d, a.g / d, a.b / d, a.a / d};
}
// Approximate, as the engine compares colours through their 4-vector: squared difference below 1e-5 squared.
bool operator==(const Color& a, const Color& b);
inline bool operator!=(const Color& a, const Color& b) {
    return !(a == b);
}

inline constexpr Color Color::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
inline constexpr Color Color::cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::clear{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace qelt
