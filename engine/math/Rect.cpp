/*
 * Implements edge access, hit tests and coordinate mapping for a rectangle stored as corner plus
 * size. The tests go through the edge getters, so a negative size makes the plain versions see min
 * above max; the allowInverse versions handle that case explicitly.
 */
#include "engine/math/Rect.h"

#include <algorithm>
#include <cstdio>

#include "engine/math/Mathf.h"

namespace qelt {

namespace {

// Works on its own copy. With x = 5 and width = -3 the edges are 5 and 2; after the two setters x
// = 2 and width = 3. The old minimum is saved because setXMin overwrites it.
Rect orderMinMax(Rect r) {
    if (r.xMin() > r.xMax()) {
        float t = r.xMin();
        r.setXMin(r.xMax());
        r.setXMax(t);
    }
    if (r.yMin() > r.yMax()) {
        float t = r.yMin();
        r.setYMin(r.yMax());
        r.setYMax(t);
    }
    return r;
}

}  // namespace

float Rect::xMin() const {
    return x;
}
float Rect::xMax() const {
    return x + width;
}
float Rect::yMin() const {
    return y;
}
float Rect::yMax() const {
    return y + height;
}

bool Rect::contains(const Vector2& p) const {
    return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax();
}

bool Rect::contains(const Vector3& p, bool allowInverse) const {
    if (!allowInverse) return contains(p);
    // The stored corner stays inclusive when the width is negative: x = 5, width = -3 accepts 5
    // down to just above 2.
    bool xAxis =
        (width < 0.0f && p.x <= xMin() && p.x > xMax()) || (width >= 0.0f && p.x >= xMin() && p.x < xMax());
    bool yAxis =
        (height < 0.0f && p.y <= yMin() && p.y > yMax()) || (height >= 0.0f && p.y >= yMin() && p.y < yMax());
    return xAxis && yAxis;
}

bool Rect::overlaps(const Rect& o) const {
    // Rectangles that merely share an edge do not overlap.
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
}

bool Rect::overlaps(const Rect& o, bool allowInverse) const {
    if (!allowInverse) return overlaps(o);
    return orderMinMax(*this).overlaps(orderMinMax(o));
}

Vector2 Rect::normalizedToPoint(const Rect& r, const Vector2& n) {
    return {Mathf::lerp(r.x, r.xMax(), n.x), Mathf::lerp(r.y, r.yMax(), n.y)};
}

Vector2 Rect::pointToNormalized(const Rect& r, const Vector2& p) {
    return {Mathf::inverseLerp(r.x, r.xMax(), p.x), Mathf::inverseLerp(r.y, r.yMax(), p.y)};
}

std::string Rect::toString() const {
    char buf[200];
    std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(width), static_cast<double>(height));
    return buf;
}

}  // namespace qelt
