#pragma once

#include <cstddef>
#include <initializer_list>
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
    // The same value, starting the key search at `cursor` (the segment a previous call ended in,
    // which it updates): a caller sampling a curve at steadily moving times rarely searches.
    float evaluate(float time, std::size_t& cursor) const;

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
    std::vector<Keyframe> keys_;
};

}  // namespace qelt
