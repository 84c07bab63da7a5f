#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationEvent.h"
#include "engine/assets/Asset.h"
#include "engine/math/AnimationCurve.h"

namespace qelt {

// How a clip's time continues past its end.
enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

// One curve of a clip, bound to a property by the path of the object below the animated root
// ("" is the root), the component type ("Transform", "GameObject" or any registered class) and the
// property name ("m_LocalPosition.x", "m_IsActive", "color.a", a float field of the class).
struct ClipCurve {
    std::string path;
    std::string type;
    std::string property;
    AnimationCurve curve;
};

// An animation clip: curves bound to properties, events at times, a length and a wrap mode.
// Its text form is JSON:
//   {"name": "walk", "wrapMode": "Loop", "frameRate": 30, "length": 1.0 (default: the last key or event),
//    "curves": [{"path": "Body", "type": "Transform", "property": "m_LocalPosition.x",
//                "keys": [[0, 0], [1, 2]]  or [[t, v, inTangent, outTangent], ...]}],
//    "events": [{"time": 0.5, "functionName": "FrameEvent", "stringParameter": "step",
//                "floatParameter": 0, "intParameter": 0}]}
// Keys given without tangents join their neighbours with straight lines.
class AnimationClip : public Asset {
    QELT_OBJECT(AnimationClip)
public:
    explicit AnimationClip(std::string name = {}) : Asset(std::move(name)) {}

    // Null with `error` filled when the text is not a clip.
    static std::shared_ptr<AnimationClip> fromJson(std::string_view text, std::string* error = nullptr,
                                                   std::string_view fallbackName = {});
    std::string toJson() const;

    // Replaces the curve of the same binding, or adds it; an empty curve removes it.
    void setCurve(std::string path, std::string type, std::string property, AnimationCurve curve);
    void clearCurves();
    const std::vector<ClipCurve>& curves() const noexcept { return curves_; }

    // Events stay sorted by time; events of the same time keep the order they were added in.
    void addEvent(const AnimationEvent& event);
    void setEvents(std::vector<AnimationEvent> events);
    const std::vector<AnimationEvent>& events() const noexcept { return events_; }

    // The explicit length when set, else the time of the last key or event.
    float length() const noexcept { return length_ ? *length_ : contentLength_; }
    void setLength(float seconds) noexcept { length_ = seconds, touched(); }
    float frameRate() const noexcept { return frameRate_; }
    void setFrameRate(float rate) noexcept { frameRate_ = rate; }
    WrapMode wrapMode() const noexcept { return wrapMode_; }
    void setWrapMode(WrapMode mode) noexcept { wrapMode_ = mode, touched(); }
    bool isLooping() const noexcept { return wrapMode_ == WrapMode::Loop || wrapMode_ == WrapMode::PingPong; }
    bool empty() const noexcept { return curves_.empty(); }

    // The time within the clip that a playing node at `localTime` samples, after wrapping.
    double wrapTime(double localTime) const noexcept;
    // `t` folded into [0, len) for a looping clip: a floor instead of fmod, which costs several times more.
    static double loopTime(double t, double len) noexcept {
        const double r = t - len * std::floor(t / len);
        return r >= len || r < 0.0 ? 0.0 : r;
    }
    // Sets every curve's property on `root` and its children at clip time `time` (no blending).
    void sampleAnimation(class GameObject& root, float time) const;

    // Bumped by every change of the curves, so bindings made from the clip know to rebuild.
    unsigned revision() const noexcept { return revision_; }

    // A clip the animation pass plays is watched: every change to it (curves, events, length, wrap
    // mode, destruction) moves one counter shared by all clips, which the pass reads once a frame
    // instead of checking every clip it samples. A clip stays watched once it has been.
    void watch() const noexcept { watched_ = true; }
    static std::uint64_t watchedChanges() noexcept { return watchedChanges_; }

protected:
    void releaseContent() noexcept override;

private:
    std::vector<ClipCurve> curves_;
    std::vector<AnimationEvent> events_;
    void refreshLength() noexcept;
    void touched() noexcept {
        if (watched_) ++watchedChanges_;
    }

    std::optional<float> length_;
    float contentLength_ = 0.0f;  // the last key or event, kept current by every change
    float frameRate_ = 60.0f;
    WrapMode wrapMode_ = WrapMode::Default;
    unsigned revision_ = 0;
    mutable bool watched_ = false;
    inline static std::uint64_t watchedChanges_ = 0;
};

}  // namespace qelt
