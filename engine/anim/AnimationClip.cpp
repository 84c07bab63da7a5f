/*
 * Loads clips from JSON and saves them, edits their curves and events, maps play time into the
 * clip's length, and poses an object tree at a given time. Edits to curves or events all end in
 * refreshLength(), which recomputes where the content ends. Curve edits also raise the revision,
 * which tells AnimationBindings that its cached slot list for the clip is out of date. Sampling
 * pairs that list with the curves by index.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimationBindings.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

using Json = nlohmann::json;

// One table serves both directions, so a name that toJson() writes is one that fromJson() accepts.
struct WrapName {
    WrapMode mode;
    const char* name;
};
constexpr WrapName kWrapNames[] = {{WrapMode::Default, "Default"},
                                   {WrapMode::Once, "Once"},
                                   {WrapMode::Loop, "Loop"},
                                   {WrapMode::PingPong, "PingPong"},
                                   {WrapMode::ClampForever, "ClampForever"}};

// A value of the wrong type is treated like a missing one and gives the fallback, not an error.
float number(const Json& j, const char* key, float fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

std::string text(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keys written as [t, v] get the slopes of the straight lines to their neighbours.
AnimationCurve readCurve(const Json& keys) {
    // out and given run in parallel; given marks the keys whose tangents came from the source and
    // must not be recomputed below.
    std::vector<Keyframe> out;
    std::vector<bool> given;
    for (const Json& k : keys) {
        if (k.is_array() && k.size() >= 2 && k[0].is_number() && k[1].is_number()) {
            Keyframe key(k[0].get<float>(), k[1].get<float>());
            // Both tangents have to be numbers; otherwise the key is handled as a plain [time,
            // value] pair.
            const bool tangents = k.size() >= 4 && k[2].is_number() && k[3].is_number();
            if (tangents) key.inTangent = k[2].get<float>(), key.outTangent = k[3].get<float>();
            out.push_back(key);
            given.push_back(tangents);
        } else if (k.is_object()) {
            Keyframe key(number(k, "time", 0), number(k, "value", 0));
            // One tangent is enough to mark the key as given, and the one left out becomes 0
            // instead of a computed slope.
            const bool tangents = k.contains("inTangent") || k.contains("outTangent");
            key.inTangent = number(k, "inTangent", 0);
            key.outTangent = number(k, "outTangent", 0);
            out.push_back(key);
            given.push_back(tangents);
        } else {
            throw std::invalid_argument("a key is [time, value] or [time, value, inTangent, outTangent]");
        }
    }
    // For keys (0, 0), (2, 4) and (3, 4) the middle key gets an in slope of 4 / 2 = 2 and an out
    // slope of 0 / 1 = 0. Neighbours are taken in source order. The first key's in tangent and the
    // last key's out tangent have no neighbour and keep what Keyframe gave them, if finite.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (given[i]) continue;
        if (i > 0) out[i].inTangent = (out[i].value - out[i - 1].value) / (out[i].time - out[i - 1].time);
        if (i + 1 < out.size())
            out[i].outTangent = (out[i + 1].value - out[i].value) / (out[i + 1].time - out[i].time);
        // Two keys at the same time divide by zero, giving infinity or NaN; such a slope becomes
        // flat.
        if (!std::isfinite(out[i].inTangent)) out[i].inTangent = 0;
        if (!std::isfinite(out[i].outTangent)) out[i].outTangent = 0;
    }
    return AnimationCurve(std::move(out));
}

}  // namespace

// Parse errors and the exceptions thrown for a bad structure end in the same handler, so a failure
// returns null, fills error if one was passed, and drops the half-built clip.
std::shared_ptr<AnimationClip> AnimationClip::fromJson(std::string_view source, std::string* error,
                                                       std::string_view fallbackName) {
    try {
        const Json j = Json::parse(source);
        if (!j.is_object()) throw std::invalid_argument("a clip is a JSON object");
        std::string name = text(j, "name");
        auto clip = std::make_shared<AnimationClip>(name.empty() ? std::string(fallbackName) : name);
        clip->frameRate_ = number(j, "frameRate", 60.0f);
        // The length is stored only when the source has one, and toJson() writes it under the same
        // condition, so a clip without its own length stays that way after saving and loading.
        if (auto it = j.find("length"); it != j.end() && it->is_number()) clip->length_ = it->get<float>();
        if (std::string wrap = text(j, "wrapMode"); !wrap.empty()) {
            auto found = std::find_if(std::begin(kWrapNames), std::end(kWrapNames),
                                      [&](const WrapName& w) { return wrap == w.name; });
            // A name outside the table rejects the whole clip, whereas a missing or empty one
            // leaves the mode the clip was constructed with.
            if (found == std::end(kWrapNames)) throw std::invalid_argument("unknown wrap mode " + wrap);
            clip->wrapMode_ = found->mode;
        }
        if (auto it = j.find("curves"); it != j.end()) {
            if (!it->is_array()) throw std::invalid_argument("curves is a list");
            for (const Json& c : *it) {
                if (!c.is_object() || !c.contains("keys") || !c["keys"].is_array())
                    throw std::invalid_argument("a curve needs its keys");
                std::string type = text(c, "type");
                // Going through setCurve() means a repeated path, type and property replaces the
                // earlier curve, and a curve with an empty key list is not added.
                clip->setCurve(text(c, "path"), type.empty() ? "Transform" : type, text(c, "property"),
                               readCurve(c["keys"]));
            }
        }
        if (auto it = j.find("events"); it != j.end()) {
            if (!it->is_array()) throw std::invalid_argument("events is a list");
            for (const Json& e : *it) {
                if (!e.is_object()) throw std::invalid_argument("an event is an object");
                AnimationEvent evt;
                evt.time = number(e, "time", 0);
                evt.functionName = text(e, "functionName");
                evt.stringParameter = text(e, "stringParameter");
                evt.floatParameter = number(e, "floatParameter", 0);
                evt.intParameter = static_cast<int>(number(e, "intParameter", 0));
                // addEvent() inserts by time, so the source may list events in any order.
                clip->addEvent(evt);
            }
        }
        return clip;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

// Keys are written with both tangents, so readCurve() takes them as given and does not replace
// them with straight-line slopes.
std::string AnimationClip::toJson() const {
    Json j = Json::object();
    j["name"] = name();
    j["frameRate"] = frameRate_;
    for (const WrapName& w : kWrapNames)
        if (w.mode == wrapMode_) j["wrapMode"] = w.name;
    if (length_) j["length"] = *length_;
    Json curves = Json::array();
    for (const ClipCurve& c : curves_) {
        Json keys = Json::array();
        for (const Keyframe& k : c.curve.keys()) keys.push_back({k.time, k.value, k.inTangent, k.outTangent});
        curves.push_back({{"path", c.path}, {"type", c.type}, {"property", c.property}, {"keys", keys}});
    }
    j["curves"] = curves;
    Json events = Json::array();
    for (const AnimationEvent& e : events_)
        events.push_back({{"time", e.time},
                          {"functionName", e.functionName},
                          {"stringParameter", e.stringParameter},
                          {"floatParameter", e.floatParameter},
                          {"intParameter", e.intParameter}});
    j["events"] = events;
    return j.dump();
}

// An empty curve removes the matching one, or does nothing but raise the revision when there is
// none. A replaced curve keeps its index; removal shifts the later ones down, so slot lists cached
// for the old order must not be reused.
void AnimationClip::setCurve(std::string path, std::string type, std::string property, AnimationCurve curve) {
    ++revision_;
    auto same = [&](const ClipCurve& c) {
        return c.path == path && c.type == type && c.property == property;
    };
    auto it = std::find_if(curves_.begin(), curves_.end(), same);
    if (curve.length() == 0) {
        if (it != curves_.end()) curves_.erase(it);
        refreshLength();
        return;
    }
    if (it != curves_.end())
        it->curve = std::move(curve);
    else
        curves_.push_back(ClipCurve{std::move(path), std::move(type), std::move(property), std::move(curve)});
    refreshLength();
}

// Events stay, so the content can still have a length afterwards.
void AnimationClip::clearCurves() {
    ++revision_;
    curves_.clear();
    refreshLength();
}

// upper_bound places the event after those with an equal time: adding one at 2 to events at 1, 2
// and 3 puts it third. The revision stays as it is because events have no slots.
void AnimationClip::addEvent(const AnimationEvent& event) {
    auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(at, event);
    refreshLength();
}

void AnimationClip::setEvents(std::vector<AnimationEvent> events) {
    // The stable sort keeps events of equal time in the order given, matching what repeated
    // addEvent() calls would produce.
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    events_ = std::move(events);
    refreshLength();
}

void AnimationClip::refreshLength() noexcept {
    touched();  // every change of curves or events ends here
    // Starting at 0 keeps the content length from going negative. The last key stands for the end
    // of its curve, which relies on keys being in time order; a last key at 2 and an event at 2.5
    // give 2.5.
    float end = 0.0f;
    for (const ClipCurve& c : curves_)
        if (c.curve.length() > 0) end = std::max(end, c.curve.keys().back().time);
    for (const AnimationEvent& e : events_) end = std::max(end, e.time);
    contentLength_ = end;
}

// The result lies between 0 and the length in the ping-pong and clamped cases. Modes other than
// Loop and PingPong, Default included, hold at the ends.
double AnimationClip::wrapTime(double t) const noexcept {
    const double len = length();
    // Without this, the ping-pong case would take a remainder by zero and return NaN.
    if (len <= 0.0) return 0.0;
    if (wrapMode_ == WrapMode::Loop) return loopTime(t, len);
    if (wrapMode_ == WrapMode::PingPong) {
        // One round trip takes twice the length. With a length of 2, time 3 is past the turn and
        // gives 4 - 3 = 1, and time 5 wraps to 1 on the way forward. Negative times mirror
        // positive ones.
        double r = std::fmod(std::fabs(t), 2.0 * len);
        return r > len ? 2.0 * len - r : r;
    }
    return std::clamp(t, 0.0, len);
}

// The time goes to the curves as passed, without wrapTime(), so a caller that wants looping must
// wrap it first. The bindings live for this call only, so each call looks up every property again.
void AnimationClip::sampleAnimation(GameObject& root, float time) const {
    AnimationBindings bindings;
    bindings.reset(&root);
    const std::vector<int>& slots = bindings.slotsOf(*this);
    // slots[i] belongs to curves_[i]; a curve whose target was not found has -1 and is skipped.
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i] >= 0) bindings.write(slots[i], curves_[i].curve.evaluate(time));
    // Transform values are still waiting in the bindings here and would be lost with them if this
    // call were left out.
    bindings.flush();
}

// Drops curves and events but leaves the name, frame rate, wrap mode and explicit length. The new
// revision stops bindings from using a slot list longer than the now empty curve list.
void AnimationClip::releaseContent() noexcept {
    ++revision_;
    curves_.clear();
    events_.clear();
    refreshLength();
}

QELT_REFLECT(AnimationClip) {
    cls.base<Asset>();
    cls.enumeration<WrapMode>("WrapMode", {{"Default", WrapMode::Default},
                                           {"Once", WrapMode::Once},
                                           {"Loop", WrapMode::Loop},
                                           {"PingPong", WrapMode::PingPong},
                                           {"ClampForever", WrapMode::ClampForever}});
    cls.constructor([] { return std::make_shared<AnimationClip>(); });
    // Passes on the text alone, so a script sees a failed load as null without the message.
    cls.staticMethod("FromJson", [](const std::string& text) { return AnimationClip::fromJson(text); });
    cls.method("ToJson", &AnimationClip::toJson);
    cls.property("length", &AnimationClip::length, &AnimationClip::setLength);
    cls.property("frameRate", &AnimationClip::frameRate, &AnimationClip::setFrameRate);
    cls.property("wrapMode", &AnimationClip::wrapMode, &AnimationClip::setWrapMode);
    cls.property("isLooping", &AnimationClip::isLooping);
    cls.property("empty", &AnimationClip::empty);
    cls.method("ClearCurves", &AnimationClip::clearCurves);
    cls.method("SetCurve", [](AnimationClip& c, const std::string& path, const std::string& type,
                              const std::string& property,
                              const AnimationCurve& curve) { c.setCurve(path, type, property, curve); });
    cls.method("AddEvent", [](AnimationClip& c, const std::shared_ptr<AnimationEvent>& e) {
        if (e) c.addEvent(*e);
    });
    // Scripts receive copies, so changing one does not alter the clip; the order by time and the
    // length therefore cannot be upset this way.
    cls.property("events", [](const AnimationClip& c) {
        std::vector<std::shared_ptr<AnimationEvent>> out;
        for (const AnimationEvent& e : c.events()) out.push_back(std::make_shared<AnimationEvent>(e));
        return out;
    });
    cls.method("SampleAnimation", [](const AnimationClip& c, GameObject* go, float time) {
        if (go) c.sampleAnimation(*go, time);
    });
}

}  // namespace qelt
