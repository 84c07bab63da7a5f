#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "engine/math/Keyframe.h"

namespace qelt {

// Keyframed cubic Hermite curve. Outside the key range the value holds at the first/last key.
class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are sorted by time; a later key with the same time as an earlier one is dropped.
    explicit AnimationCurve(std::vector<Keyframe> keys);
    AnimationCurve(std::initializer_list<Keyframe> keys);

    // Straight line from (t0, v0) to (t1, v1). AnimationCurve::linear(0, 0, 1, 1) is the default easing.
    static AnimationCurve linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // Flat tangents at both ends: smooth start and stop.
    static AnimationCurve easeInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve constant(float timeStart, float timeEnd, float value);

    // 0 with no keys; the single value with one key.
    float evaluate(float time) const;

    // The stretch of times that the last sampling through it fell in, with what answers it there:
    // the segment from `key` to the key after it, or `key`'s value alone when `held` (a stepped
    // segment, or the times before the first key or after the last). It stays valid while the
    // curve's keys do not change; a default one is empty.
    // Sixteen bytes, so that callers can keep one per curve they sample.
    class Segment {
    public:
        Segment() = default;
        const Keyframe* key() const noexcept {
            return reinterpret_cast<const Keyframe*>(key_ & ~std::uintptr_t{1});
        }
        bool held() const noexcept { return key_ & 1; }
        bool contains(float time) const noexcept { return time >= from_ && time < to_; }

    private:
        friend class AnimationCurve;
        Segment(const Keyframe* key, bool held, float from, float to) noexcept
            : key_(reinterpret_cast<std::uintptr_t>(key) | (held ? 1 : 0)), from_(from), to_(to) {}

        std::uintptr_t key_ = 0;                               // the key, its low bit set when held
        float from_ = std::numeric_limits<float>::infinity();  // the times in [from, to)
        float to_ = -std::numeric_limits<float>::infinity();
    };
    // The same value as evaluate(time), to the bit. A caller sampling at steadily moving times keeps
    // one segment per curve: the call stays inline, without a search, while the time stays in it.
    float evaluate(float time, Segment& segment) const {
        return segment.contains(time) ? valueIn(segment, time) : sample(time, segment);
    }
    // The value at a time the segment contains; it needs no curve.
    static float valueIn(const Segment& segment, float time) {
        const Keyframe* k = segment.key();
        return segment.held() ? k->value : hermite(k[0], k[1], time);
    }

    // Inserts keeping time order; returns the index, or -1 when a key already has that time.
    int addKey(const Keyframe& key);
    int addKey(float time, float value);
    // Replaces key `index` and re-sorts; returns the key's new index, or `index` unchanged when another
    // key already has the new time. Throws std::out_of_range.
    int moveKey(int index, const Keyframe& key);
    // Throws std::out_of_range.
    void removeKey(int index);
    // Sets both tangents of key `index` to the mean slope to its neighbours, scaled by (1 - weight):
    // weight 0 is the plain smooth slope, 1 is flat.
    void smoothTangents(int index, float weight);

    const std::vector<Keyframe>& keys() const { return keys_; }
    void setKeys(std::vector<Keyframe> keys);
    int length() const { return static_cast<int>(keys_.size()); }
    // Throws std::out_of_range.
    const Keyframe& operator[](int index) const;

private:
    // An infinite tangent marks a stepped segment: it holds the left key's value.
    static bool stepped(const Keyframe& k0, const Keyframe& k1) {
        return !std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent);
    }
    // The value inside the segment from k0 to k1, shared by both ways of sampling so they agree to
    // the bit.
    static float segmentValue(const Keyframe& k0, const Keyframe& k1, float time) {
        return stepped(k0, k1) ? k0.value : hermite(k0, k1, time);
    }
    static float hermite(const Keyframe& k0, const Keyframe& k1, float time) {
        float dt = k1.time - k0.time;
        float t = (time - k0.time) / dt;
        float t2 = t * t;
        float t3 = t2 * t;
        float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
        float h10 = t3 - 2.0f * t2 + t;
        float h01 = -2.0f * t3 + 3.0f * t2;
        float h11 = t3 - t2;
        return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
    }
    float sample(float time, Segment& segment) const;

    std::vector<Keyframe> keys_;
};

}  // namespace qelt
