#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace qelt {

class AnimationClip;

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };
enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

// A state-machine asset: parameters, states that each play a clip, and transitions between states
// taken when all their conditions hold (and, with an exit time, once the state has played that far),
// cross-fading over their duration in seconds. A transition from "Any" leaves whatever state plays.
// Its text form is JSON:
//   {"name": "Hero", "defaultState": "Idle",
//    "parameters": [{"name": "run", "type": "Bool", "default": false}],
//    "states": [{"name": "Idle", "clip": "idle", "speed": 1}],
//    "transitions": [{"from": "Idle", "to": "Run", "duration": 0.2, "exitTime": 0.5,
//                     "conditions": [{"parameter": "run", "mode": "If", "threshold": 0}]}]}
// Clips are named; the clips the text names come from the list given to fromJson.
class AnimatorController : public Asset {
    QELT_OBJECT(AnimatorController)
public:
    struct Parameter {
        std::string name;
        AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
        float defaultValue = 0.0f;
    };
    struct State {
        std::string name;
        std::shared_ptr<AnimationClip> clip;
        float speed = 1.0f;
    };
    struct Condition {
        AnimatorConditionMode mode = AnimatorConditionMode::If;
        int parameter = -1;
        float threshold = 0.0f;
    };
    struct Transition {
        int from = -1;  // -1: any state
        int to = -1;
        float duration = 0.0f;
        float exitTime = -1.0f;  // normalised time of the state; below 0: no exit time
        std::vector<Condition> conditions;
    };

    explicit AnimatorController(std::string name = {}) : Asset(std::move(name)) {}

    static std::shared_ptr<AnimatorController> fromJson(
        std::string_view text, const std::vector<std::shared_ptr<AnimationClip>>& clips,
        std::string* error = nullptr, std::string_view fallbackName = {});
    // The clip names a controller text refers to (empty when it is not valid JSON).
    static std::vector<std::string> referencedClips(std::string_view text);

    // Each returns the new index; a parameter or state of an existing name is replaced.
    int addParameter(const std::string& name, AnimatorControllerParameterType type,
                     float defaultValue = 0.0f);
    int addState(const std::string& name, std::shared_ptr<AnimationClip> clip, float speed = 1.0f);
    // States by name; "Any" (or empty) as `from` for a transition from any state. -1 when a state is unknown.
    int addTransition(std::string_view from, std::string_view to, float duration, float exitTime = -1.0f);
    // False when the transition or parameter is unknown.
    bool addCondition(int transition, AnimatorConditionMode mode, std::string_view parameter,
                      float threshold);
    void setDefaultState(int state) noexcept { defaultState_ = state; }

    int findState(std::string_view name) const noexcept;
    int findParameter(std::string_view name) const noexcept;
    const std::vector<Parameter>& parameters() const noexcept { return parameters_; }
    const std::vector<State>& states() const noexcept { return states_; }
    const std::vector<Transition>& transitions() const noexcept { return transitions_; }
    int defaultState() const noexcept { return defaultState_; }
    // Every clip of its states, each once.
    std::vector<std::shared_ptr<AnimationClip>> animationClips() const;
    // Bumped by every change, so running state machines know to look again.
    unsigned revision() const noexcept { return revision_; }

protected:
    void releaseContent() noexcept override;

private:
    std::vector<Parameter> parameters_;
    std::vector<State> states_;
    std::vector<Transition> transitions_;
    int defaultState_ = 0;
    unsigned revision_ = 0;
};

}  // namespace qelt
