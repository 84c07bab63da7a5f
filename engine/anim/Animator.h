#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/anim/PlayableHandle.h"
#include "engine/core/Behaviour.h"

namespace qelt {

class AnimatorController;
struct PlayableNode;

// The animation controller component: the target that animation outputs apply their poses to (its
// scene object is the root their curve paths start from). With a state-machine asset it plays it on a
// graph of its own while enabled; its parameters reach every state machine that drives it. `speed`
// scales the time of every graph output that targets it.
class Animator : public Behaviour {
    QELT_OBJECT(Animator)
public:
    float speed() const noexcept { return speed_; }
    void setSpeed(float speed) noexcept {
        speed_ = speed;
        ++speedChanges_;
    }
    // Moved by every setSpeed of any controller, for a pass that keeps copies of their speeds.
    static std::uint64_t speedChanges() noexcept { return speedChanges_; }
    const std::shared_ptr<AnimatorController>& runtimeAnimatorController() const noexcept {
        return controller_;
    }
    void setRuntimeAnimatorController(std::shared_ptr<AnimatorController> controller);

    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name);
    void setBool(std::string_view name, bool value) { setFloat(name, value ? 1.0f : 0.0f); }
    bool getBool(std::string_view name) { return getFloat(name) != 0.0f; }
    void setInteger(std::string_view name, int value) { setFloat(name, static_cast<float>(value)); }
    int getInteger(std::string_view name) { return static_cast<int>(getFloat(name)); }
    void setTrigger(std::string_view name) { setFloat(name, 1.0f); }
    void resetTrigger(std::string_view name) { setFloat(name, 0.0f); }
    // Jumps straight to the named state of the state machines; false when none has it.
    bool play(std::string_view stateName);
    // The playing state of the first state machine ("" when none plays).
    std::string currentStateName();
    bool isInTransition();

protected:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    PlayableNode* firstController();
    void buildOwnGraph();
    void dropOwnGraph();

    float speed_ = 1.0f;
    inline static std::uint64_t speedChanges_ = 0;
    std::shared_ptr<AnimatorController> controller_;
    PlayableGraph graph_;
};

}  // namespace qelt
