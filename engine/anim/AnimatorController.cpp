/*
 * Turns JSON text or direct calls into a state-machine asset, resolving names to indices as items
 * are added. Transitions and conditions store those indices, so the states and parameters they
 * mention must be added before them; fromJson reads its sections in that order. Replacing an item
 * by name keeps its slot, which keeps stored indices right. Changes to parameters, states,
 * transitions and conditions bump revision_, which running state machines compare with their own
 * copy.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimationClip.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

using Json = nlohmann::json;

// A missing key, a value of another type and a non-object j all give an empty string, so callers
// test only for empty.
std::string text(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

float number(const Json& j, const char* key, float fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    // Parameters are floats whatever their type, so a JSON "default": true becomes 1 and false
    // becomes 0.
    if (it->is_boolean()) return it->get<bool>() ? 1.0f : 0.0f;
    return it->is_number() ? it->get<float>() : fallback;
}

AnimatorControllerParameterType parameterType(const std::string& name) {
    // A parameter without a "type" is a Float; any other unlisted name throws, and fromJson turns
    // that into a failed load.
    if (name == "Float" || name.empty()) return AnimatorControllerParameterType::Float;
    if (name == "Int") return AnimatorControllerParameterType::Int;
    if (name == "Bool") return AnimatorControllerParameterType::Bool;
    if (name == "Trigger") return AnimatorControllerParameterType::Trigger;
    throw std::invalid_argument("unknown parameter type " + name);
}

// Unlike the parameter type there is no default: a condition without a "mode" throws too.
AnimatorConditionMode conditionMode(const std::string& name) {
    static const std::pair<const char*, AnimatorConditionMode> modes[] = {
        {"If", AnimatorConditionMode::If},           {"IfNot", AnimatorConditionMode::IfNot},
        {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
        {"Equals", AnimatorConditionMode::Equals},   {"NotEqual", AnimatorConditionMode::NotEqual}};
    for (const auto& [n, m] : modes)
        if (name == n) return m;
    throw std::invalid_argument("unknown condition mode " + name);
}

}  // namespace

// Lets a caller learn which clips to gather before calling fromJson. Names come in order of first
// use, each once.
std::vector<std::string> AnimatorController::referencedClips(std::string_view source) {
    std::vector<std::string> out;
    // With exceptions turned off, bad text parses to a discarded value, which fails the is_object
    // test below and gives an empty list.
    const Json j = Json::parse(source, nullptr, false);
    if (!j.is_object() || !j.contains("states") || !j["states"].is_array()) return out;
    for (const Json& s : j["states"])
        if (s.is_object())
            if (std::string clip = text(s, "clip");
                !clip.empty() && std::find(out.begin(), out.end(), clip) == out.end())
                out.push_back(clip);
    return out;
}

// Either the whole text loads or the result is null: every failure is thrown, caught at the end
// and copied to error when one is given, and the half-built controller is released. Sections that
// are absent or not arrays are skipped.
std::shared_ptr<AnimatorController> AnimatorController::fromJson(
    std::string_view source, const std::vector<std::shared_ptr<AnimationClip>>& clips, std::string* error,
    std::string_view fallbackName) {
    try {
        const Json j = Json::parse(source);
        if (!j.is_object()) throw std::invalid_argument("a controller is a JSON object");
        std::string name = text(j, "name");
        auto c = std::make_shared<AnimatorController>(name.empty() ? std::string(fallbackName) : name);
        if (auto it = j.find("parameters"); it != j.end() && it->is_array())
            for (const Json& p : *it)
                c->addParameter(text(p, "name"), parameterType(text(p, "type")), number(p, "default", 0));
        if (auto it = j.find("states"); it != j.end() && it->is_array())
            for (const Json& s : *it) {
                std::shared_ptr<AnimationClip> clip;
                // A state may have no clip, but a clip it does name must be in the list. The first
                // clip with that name is taken, and null entries are passed over.
                if (std::string clipName = text(s, "clip"); !clipName.empty()) {
                    auto found = std::find_if(clips.begin(), clips.end(),
                                              [&](const auto& k) { return k && k->name() == clipName; });
                    if (found == clips.end())
                        throw std::invalid_argument("state refers to missing clip " + clipName);
                    clip = *found;
                }
                c->addState(text(s, "name"), clip, number(s, "speed", 1));
            }
        // Looked up only now that the states exist. Without the key the default stays at index 0,
        // the first state.
        if (std::string def = text(j, "defaultState"); !def.empty()) {
            int index = c->findState(def);
            if (index < 0) throw std::invalid_argument("unknown default state " + def);
            c->setDefaultState(index);
        }
        if (auto it = j.find("transitions"); it != j.end() && it->is_array())
            for (const Json& t : *it) {
                // The exit time falls back to -1, which means none, because 0 would be a real exit
                // time.
                int index = c->addTransition(text(t, "from"), text(t, "to"), number(t, "duration", 0),
                                             number(t, "exitTime", -1));
                if (index < 0) throw std::invalid_argument("a transition joins unknown states");
                // Conditions attach to the transition just added, by its index; a transition
                // without any is accepted.
                if (auto conds = t.find("conditions"); conds != t.end() && conds->is_array())
                    for (const Json& k : *conds)
                        if (!c->addCondition(index, conditionMode(text(k, "mode")), text(k, "parameter"),
                                             number(k, "threshold", 0)))
                            throw std::invalid_argument("a condition names an unknown parameter");
            }
        return c;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

// A known name is overwritten in place and returns its old index, so conditions that refer to it
// by index stay valid.
int AnimatorController::addParameter(const std::string& name, AnimatorControllerParameterType type,
                                     float value) {
    ++revision_;
    if (int i = findParameter(name); i >= 0) {
        parameters_[i] = Parameter{name, type, value};
        return i;
    }
    parameters_.push_back(Parameter{name, type, value});
    return static_cast<int>(parameters_.size() - 1);
}

int AnimatorController::addState(const std::string& name, std::shared_ptr<AnimationClip> clip, float speed) {
    ++revision_;
    if (int i = findState(name); i >= 0) {
        // Kept in the same slot for the transitions that point to it by index. Adding "Idle",
        // "Run" and "Idle" again returns 0, 1 and 0.
        states_[i] = State{name, std::move(clip), speed};
        return i;
    }
    states_.push_back(State{name, std::move(clip), speed});
    return static_cast<int>(states_.size() - 1);
}

// Names are resolved once, here. Nothing is stored and the revision stays as it was when a name is
// unknown.
int AnimatorController::addTransition(std::string_view from, std::string_view to, float duration,
                                      float exitTime) {
    const bool any = from.empty() || from == "Any";
    // Here -1 stands for any state, the same value findState gives for an unknown name, so the
    // check below needs the any flag to tell them apart.
    const int f = any ? -1 : findState(from);
    const int t = findState(to);
    if ((!any && f < 0) || t < 0) return -1;
    ++revision_;
    // A negative duration is stored as 0; the exit time is kept as given, since below 0 has a
    // meaning.
    transitions_.push_back(Transition{f, t, std::max(0.0f, duration), exitTime, {}});
    return static_cast<int>(transitions_.size() - 1);
}

bool AnimatorController::addCondition(int transition, AnimatorConditionMode mode, std::string_view parameter,
                                      float threshold) {
    const int p = findParameter(parameter);
    // Both indices are checked before anything changes, so a false result leaves the asset as it
    // was.
    if (transition < 0 || transition >= static_cast<int>(transitions_.size()) || p < 0) return false;
    ++revision_;
    transitions_[transition].conditions.push_back(Condition{mode, p, threshold});
    return true;
}

int AnimatorController::findState(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::findParameter(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Clips are compared by pointer, so two clips with the same name both appear. States without a
// clip add nothing.
std::vector<std::shared_ptr<AnimationClip>> AnimatorController::animationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (const State& s : states_)
        if (s.clip && std::find(out.begin(), out.end(), s.clip) == out.end()) out.push_back(s.clip);
    return out;
}

// The three lists go together because transitions hold indices into the other two. The new
// revision tells running state machines that their indices are out of date.
void AnimatorController::releaseContent() noexcept {
    ++revision_;
    states_.clear();
    transitions_.clear();
    parameters_.clear();
}

QELT_REFLECT(AnimatorController) {
    cls.base<Asset>();
    cls.name("RuntimeAnimatorController");
    cls.enumeration<AnimatorControllerParameterType>("ParameterType",
                                                     {{"Float", AnimatorControllerParameterType::Float},
                                                      {"Int", AnimatorControllerParameterType::Int},
                                                      {"Bool", AnimatorControllerParameterType::Bool},
                                                      {"Trigger", AnimatorControllerParameterType::Trigger}});
    cls.enumeration<AnimatorConditionMode>("ConditionMode", {{"If", AnimatorConditionMode::If},
                                                             {"IfNot", AnimatorConditionMode::IfNot},
                                                             {"Greater", AnimatorConditionMode::Greater},
                                                             {"Less", AnimatorConditionMode::Less},
                                                             {"Equals", AnimatorConditionMode::Equals},
                                                             {"NotEqual", AnimatorConditionMode::NotEqual}});
    cls.constructor([] { return std::make_shared<AnimatorController>(); });
    // No error string is passed, so a failed load shows here only as a null result.
    cls.staticMethod("FromJson",
                     [](const std::string& text, const std::vector<std::shared_ptr<AnimationClip>>& clips) {
                         return AnimatorController::fromJson(text, clips);
                     });
    cls.method("AddParameter",
               [](AnimatorController& c, const std::string& name, AnimatorControllerParameterType type,
                  float value) { return c.addParameter(name, type, value); });
    // Speed isn't a parameter of this binding, so states added through it run at 1.
    cls.method("AddState", [](AnimatorController& c, const std::string& name,
                              const std::shared_ptr<AnimationClip>& clip) { return c.addState(name, clip); });
    // The default fills the last argument, exitTime, so a call with three arguments makes a
    // transition without an exit time.
    cls.method(
        "AddTransition",
        [](AnimatorController& c, const std::string& from, const std::string& to, float duration,
           float exitTime) { return c.addTransition(from, to, duration, exitTime); },
        defaults(-1.0f));
    cls.method("AddCondition", [](AnimatorController& c, int transition, AnimatorConditionMode mode,
                                  const std::string& parameter, float threshold) {
        return c.addCondition(transition, mode, parameter, threshold);
    });
    cls.property("animationClips", &AnimatorController::animationClips);
}

}  // namespace qelt
