#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace qelt {

class FrameLoop;
class Application;
class RoutineScheduler;

// A component with an enabled flag and the lifecycle steps the frame loop drives:
// - awake: once, when the scene object is first active in the hierarchy (even if disabled);
// - onEnable / onDisable: whenever enabled && activeInHierarchy becomes true / false;
// - start: once, at the next start pass before the behaviour's first update;
// - update, lateUpdate per frame, fixedUpdate per fixed step (started, enabled behaviours only);
// - onDestroy: when destroyed, if awake ran.
// An exception escaping a step is logged on the console's exception channel; the frame goes on.
class Behaviour : public Component {
    QELT_OBJECT(Behaviour)
public:
    ~Behaviour() override;

    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled);
    // enabled && the scene object is active in the hierarchy (and not destroyed).
    bool isActiveAndEnabled() const noexcept;

    bool hasAwoken() const noexcept { return awoken_; }
    bool hasStarted() const noexcept { return started_; }

    // Runs the routine at once up to its first wait. Routines stop when the scene object is
    // deactivated or the behaviour destroyed (disabling the behaviour alone does not stop them).
    // On an inactive scene object nothing starts and an error is logged.
    Coroutine startCoroutine(Routine routine);
    void stopCoroutine(const Coroutine& coroutine);
    void stopAllCoroutines();
    int runningCoroutines() const noexcept { return routineCount_; }

    // Runs onValidate (tools call it after changing settings).
    void validate();

protected:
    Behaviour() = default;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void fixedUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool paused) { (void)paused; }
    virtual void onApplicationFocus(bool focused) { (void)focused; }
    virtual void onApplicationQuit() {}
    virtual void onValidate() {}
    // Raised by the renderer through GameObject::notify*.
    virtual void onBecameVisible() {}
    virtual void onBecameInvisible() {}
    virtual void onWillRenderObject(Component* camera) { (void)camera; }
    virtual void onTransformParentChanged() {}
    virtual void onTransformChildrenChanged() {}
    virtual void onRectTransformDimensionsChange() {}

private:
    friend class Component;
    friend class GameObject;
    friend class FrameLoop;
    friend class Application;
    friend class RoutineScheduler;
    friend class Transform;
    friend class RectTransform;
    friend struct BehaviourEvents;

    // Brings awake/onEnable/onDisable in line with enabled_ and the scene object's state.
    void syncLifecycle();
    void teardownDisable();
    void teardownDestroy();

    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledDelivered_ = false;  // onEnable ran and onDisable has not yet
    bool started_ = false;
    bool pendingStart_ = false;
    std::int32_t enabledSlot_ = -1;  // index in the frame loop's enabled list
    std::int32_t startSlot_ = -1;    // index in the frame loop's start list of generation startGen_
    std::uint32_t startGen_ = 0;
    std::int32_t routineCount_ = 0;
};

}  // namespace qelt
