/*
 * Converts float colours to bytes, text, HSV and between gamma and linear space, and blends them.
 * Channels may go outside 0 to 1; toColor32 clamps them, as does HSVToRGB unless hdr is set, while
 * the other conversions here add no clamp of their own.
 */
#include "engine/math/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace qelt {

namespace {

std::uint8_t channelToByte(float c) {
    // Clamping comes before the cast because converting an out-of-range float to an integer type
    // is undefined. 0.2 becomes 51, and values above 1 become 255.
    return static_cast<std::uint8_t>(Mathf::round(Mathf::clamp01(c) * 255.0f));
}

}  // namespace

float& Color::operator[](int i) {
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
            throw std::out_of_range("Invalid Color index!");
    }
}

float Color::operator[](int i) const {
    // Shares the switch and its range check with the mutable overload. That overload only returns
    // a reference, which is copied here, so the const object is not written.
    return const_cast<Color&>(*this)[i];
}

Color Color::linear() const {
    // Alpha is coverage rather than light, so it passes through unconverted, here and in gamma().
    return {Mathf::gammaToLinearSpace(r), Mathf::gammaToLinearSpace(g), Mathf::gammaToLinearSpace(b), a};
}

Color Color::gamma() const {
    return {Mathf::linearToGammaSpace(r), Mathf::linearToGammaSpace(g), Mathf::linearToGammaSpace(b), a};
}

float Color::grayscale() const {
    // The weights add up to 1, so a grey keeps its level, while pure green gives 0.587.
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

float Color::maxColorComponent() const {
    return std::max({r, g, b});
}

Color32 Color::toColor32() const {
    return {channelToByte(r), channelToByte(g), channelToByte(b), channelToByte(a)};
}

std::string Color::toString() const {
    return toString(3);
}

std::string Color::toString(int decimals) const {
    char buf[200];
    std::snprintf(buf, sizeof buf, "RGBA(%.*f, %.*f, %.*f, %.*f)", decimals, static_cast<double>(r), decimals,
                  static_cast<double>(g), decimals, static_cast<double>(b), decimals, static_cast<double>(a));
    return buf;
}

Color Color::lerp(const Color& x, const Color& y, float t) {
    return lerpUnclamped(x, y, Mathf::clamp01(t));
}

Color Color::lerpUnclamped(const Color& x, const Color& y, float t) {
    // A t outside 0 to 1 extrapolates: from 0 to 1 at t = 1.5 a channel gives 1.5. Alpha is
    // blended like the rest.
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

void Color::RGBToHSV(const Color& rgb, float& h, float& s, float& v) {
    float mx = std::max({rgb.r, rgb.g, rgb.b});
    float mn = std::min({rgb.r, rgb.g, rgb.b});
    float delta = mx - mn;
    v = mx;
    // Black and greys have no hue, and leaving here also avoids dividing by a zero delta or mx.
    if (mx <= 0.0f || delta <= 0.0f) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    s = delta / mx;
    float hue;
    // The largest channel picks the base of the hue, counted in sixths of the circle. For (1, 0,
    // 0.5) this gives -0.5, then -0.083 after the division, which wraps to 0.917.
    if (rgb.r == mx) {
        hue = (rgb.g - rgb.b) / delta;
    } else if (rgb.g == mx) {
        hue = 2.0f + (rgb.b - rgb.r) / delta;
    } else {
        hue = 4.0f + (rgb.r - rgb.g) / delta;
    }
    hue /= 6.0f;
    if (hue < 0.0f) hue += 1.0f;
    h = hue;
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
    Color out = white;
    if (s == 0.0f) {
        out.r = out.g = out.b = v;
    } else if (v == 0.0f) {
        out.r = out.g = out.b = 0.0f;
    } else {
        float h6 = h * 6.0f;
        float sector = std::floor(h6);
        // f is the position inside the sixth. Hue 0.5 with s and v at 1 gives sector 3 and f = 0,
        // so p = 0 and q = 1, which makes cyan (0, 1, 1).
        float f = h6 - sector;
        float p = v * (1.0f - s);
        float q = v * (1.0f - s * f);
        float t = v * (1.0f - s * (1.0f - f));
        // Hue wraps around: 1 gives sector 6, which becomes 0. The remainder of a negative number
        // is negative in C++, so hue -0.25 gives -2, and adding 6 makes it 4, the same sector as
        // 0.75.
        int i = static_cast<int>(sector) % 6;
        if (i < 0) i += 6;
        switch (i) {
            case 0:
                out.r = v;
                out.g = t;
                out.b = p;
                break;
            case 1:
                out.r = q;
                out.g = v;
                out.b = p;
                break;
            case 2:
                out.r = p;
                out.g = v;
                out.b = t;
                break;
            case 3:
                out.r = p;
                out.g = q;
                out.b = v;
                break;
            case 4:
                out.r = t;
                out.g = p;
                out.b = v;
                break;
            default:
                out.r = v;
                out.g = p;
                out.b = q;
                break;
        }
    }
    // With hdr set, a v above 1 carries through to the channels.
    if (!hdr) {
        out.r = Mathf::clamp01(out.r);
        out.g = Mathf::clamp01(out.g);
        out.b = Mathf::clamp01(out.b);
    }
    return out;
}

bool operator==(const Color& a, const Color& b) {
    // Vector4's own comparison decides, so whatever tolerance it has applies to colours too.
    return a.toVector4() == b.toVector4();
}

}  // namespace qelt
