#pragma once

#include <string>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

// Axis-aligned 2D rectangle from a corner (x, y) and a size; width and height may be negative.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    constexpr Rect(const Vector2& position, const Vector2& size)
        : x(position.x), y(position.y), width(size.x), height(size.y) {}

    static const Rect zero;
    static Rect minMaxRect(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }

    Vector2 position() const { return {x, y}; }
    void setPosition(const Vector2& p) {
        x = p.x;
        y = p.y;
    }
    Vector2 size() const { return {width, height}; }
    void setSize(const Vector2& s) {
        width = s.x;
        height = s.y;
    }
    Vector2 center() const { return {x + width / 2.0f, y + height / 2.0f}; }
    void setCenter(const Vector2& c) {
        x = c.x - width / 2.0f;
        y = c.y - height / 2.0f;
    }
    Vector2 min() const { return {xMin(), yMin()}; }
    Vector2 max() const { return {xMax(), yMax()}; }

    // xMin/yMin are the stored corner and xMax/yMax the corner plus size, so with a negative size
    // xMin exceeds xMax, as in the engine.
    float xMin() const;
    float xMax() const;
    float yMin() const;
    float yMax() const;
    // Moving one edge keeps the opposite edge in place.
    void setXMin(float v) {
        float oldXMax = x + width;
        x = v;
        width = oldXMax - x;
    }
    void setYMin(float v) {
        float oldYMax = y + height;
        y = v;
        height = oldYMax - y;
    }
    void setXMax(float v) { width = v - x; }
    void setYMax(float v) { height = v - y; }

    // Min edges inclusive, max edges exclusive; a negative size is allowed when allowInverse is true.
    bool contains(const Vector2& point) const;
    bool contains(const Vector3& point) const { return contains(Vector2(point.x, point.y)); }
    bool contains(const Vector3& point, bool allowInverse) const;
    // Strict interior overlap; with allowInverse negative sizes are normalised first.
    bool overlaps(const Rect& other) const;
    bool overlaps(const Rect& other, bool allowInverse) const;

    static Vector2 normalizedToPoint(const Rect& r, const Vector2& normalized);
    static Vector2 pointToNormalized(const Rect& r, const Vector2& point);

    // "(x:0.00, y:0.00, width:1.00, height:1.00)"
    std::string toString() const;
};

constexpr bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
constexpr bool operator!=(const Rect& a, const Rect& b) {
    return !(a == b);
}

inline constexpr Rect Rect::zero{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace qelt
