/*
 * Edits and samples a curve held as a list of keys with finite, strictly increasing times. setKeys
 * establishes that order and addKey and moveKey keep it, which lets sampling find a segment by
 * binary search and divide by a non-zero time gap. sample gives the same answers as evaluate but
 * also records where they hold, as a pointer into keys_, so a recorded segment must not be used
 * after an edit.
 */
#include "engine/math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/math/Mathf.h"

namespace qelt {

namespace {

bool earlier(const Keyframe& a, const Keyframe& b) {
    return a.time < b.time;
}

void checkKeyIndex(int index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throw std::out_of_range("Invalid keyframe index!");
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    setKeys(std::move(keys));
}

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) {
    setKeys(std::vector<Keyframe>(keys));
}

// The stable sort leaves keys of equal time in the order given and unique keeps the first of each
// run, so times 1 (a), 0, 1 (b) become 0, 1 (a). NaN has to go before the sort, because it
// compares false both ways and breaks the ordering the sort relies on.
void AnimationCurve::setKeys(std::vector<Keyframe> keys) {
    // A key without a real time cannot be placed on the curve.
    keys.erase(
        std::remove_if(keys.begin(), keys.end(), [](const Keyframe& k) { return !std::isfinite(k.time); }),
        keys.end());
    std::stable_sort(keys.begin(), keys.end(), earlier);
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
               keys.end());
    keys_ = std::move(keys);
}

AnimationCurve AnimationCurve::linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve{Keyframe(timeStart, valueStart)};
    // End tangents equal to the slope between the keys reduce the cubic to a straight line: from
    // (0, 0) to (2, 1) both are 0.5. The outward tangents can stay 0, since times outside the keys
    // hold the end values.
    float tangent = (valueEnd - valueStart) / (timeEnd - timeStart);
    return AnimationCurve{Keyframe(timeStart, valueStart, 0.0f, tangent),
                          Keyframe(timeEnd, valueEnd, tangent, 0.0f)};
}

AnimationCurve AnimationCurve::easeInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve{Keyframe(timeStart, valueStart)};
    return AnimationCurve{Keyframe(timeStart, valueStart, 0.0f, 0.0f),
                          Keyframe(timeEnd, valueEnd, 0.0f, 0.0f)};
}

AnimationCurve AnimationCurve::constant(float timeStart, float timeEnd, float value) {
    return AnimationCurve{Keyframe(timeStart, value, 0.0f, 0.0f), Keyframe(timeEnd, value, 0.0f, 0.0f)};
}

float AnimationCurve::evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    // NaN would fail both range tests below and make upper_bound return end(), so it is answered
    // first.
    if (std::isnan(time)) return keys_.front().value;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The time is now strictly between the first and last key, so next has a key before it and is
    // not end(). A time equal to a key starts that key's segment: with keys at 0, 1 and 2, time 1
    // uses the segment from 1 to 2.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                 [](float t, const Keyframe& k) { return t < k.time; });
    return segmentValue(*(next - 1), *next, time);
}

float AnimationCurve::sample(float time, Segment& segment) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // With no keys or a NaN time the segment stays empty, so the next call through it searches
    // again.
    segment = Segment{};
    // The same cases as evaluate(time), each remembered with the times it covers.
    if (keys_.empty()) return 0.0f;
    if (std::isnan(time)) return keys_.front().value;
    const Keyframe& front = keys_.front();
    const Keyframe& back = keys_.back();
    if (time <= front.time) {
        // The upper limit is exclusive, so it sits one float past the first key to cover that
        // key's own time.
        segment = Segment(&front, true, -inf, std::nextafter(front.time, inf));
        return front.value;
    }
    if (time >= back.time) {
        segment = Segment(&back, true, back.time, inf);
        return back.value;
    }
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                       [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& k0 = *(next - 1);
    const Keyframe& k1 = *next;
    // At the first key itself the answer is that key's value, so its segment starts just after it.
    const float from = &k0 == &front ? std::nextafter(k0.time, inf) : k0.time;
    segment = Segment(&k0, stepped(k0, k1), from, k1.time);
    return segmentValue(k0, k1, time);
}

int AnimationCurve::addKey(const Keyframe& key) {
    if (!std::isfinite(key.time)) return -1;
    auto pos = std::lower_bound(keys_.begin(), keys_.end(), key, earlier);
    // lower_bound gives the first key that is not earlier, so only that one can share the new
    // time.
    if (pos != keys_.end() && pos->time == key.time) return -1;
    return static_cast<int>(keys_.insert(pos, key) - keys_.begin());
}

int AnimationCurve::addKey(float time, float value) {
    return addKey(Keyframe(time, value));
}

int AnimationCurve::moveKey(int index, const Keyframe& key) {
    checkKeyIndex(index, keys_.size());
    Keyframe old = keys_[static_cast<std::size_t>(index)];
    // Taking the key out first stops it clashing with its own old time. With keys at 0, 1 and 2,
    // moving index 0 to time 1.5 leaves 1 and 2, and the key goes between them at index 1.
    keys_.erase(keys_.begin() + index);
    int at = addKey(key);
    // A non-finite new time is refused by addKey and ends up here too.
    if (at < 0) {
        // The new time is taken by another key: keep the curve as it was.
        keys_.insert(keys_.begin() + index, old);
        return index;
    }
    return at;
}

void AnimationCurve::removeKey(int index) {
    checkKeyIndex(index, keys_.size());
    keys_.erase(keys_.begin() + index);
}

void AnimationCurve::smoothTangents(int index, float weight) {
    checkKeyIndex(index, keys_.size());
    auto i = static_cast<std::size_t>(index);
    Keyframe& k = keys_[i];
    float slope = 0.0f;
    int parts = 0;
    if (i > 0) {
        const Keyframe& p = keys_[i - 1];
        slope += (k.value - p.value) / (k.time - p.time);
        ++parts;
    }
    if (i + 1 < keys_.size()) {
        const Keyframe& n = keys_[i + 1];
        slope += (n.value - k.value) / (n.time - k.time);
        ++parts;
    }
    // Slopes of 1 and 3 average to 2, and weight 0.25 scales that to 1.5. An end key uses its one
    // neighbour; a lone key gets flat tangents.
    if (parts > 0) slope /= static_cast<float>(parts);
    slope *= 1.0f - Mathf::clamp01(weight);
    k.inTangent = slope;
    k.outTangent = slope;
}

const Keyframe& AnimationCurve::operator[](int index) const {
    checkKeyIndex(index, keys_.size());
    return keys_[static_cast<std::size_t>(index)];
}

}  // namespace qelt
