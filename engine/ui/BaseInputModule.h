#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/AxisEventData.h"
#include "engine/ui/RaycastResult.h"

namespace qelt {

class BaseEventData;
class EventSystem;
class Input;
class PointerEventData;

// Turns the engine's input into interface events; the event system on the same scene object runs
// the active module once per frame.
class BaseInputModule : public Behaviour {
    QELT_OBJECT(BaseInputModule)
public:
    virtual void process() = 0;
    virtual bool isModuleSupported() const { return true; }
    virtual bool shouldActivateModule() const { return isActiveAndEnabled(); }
    virtual void activateModule() {}
    virtual void deactivateModule() {}
    virtual void updateModule() {}
    virtual bool isPointerOverGameObject(int pointerId) const {
        (void)pointerId;
        return false;
    }

    EventSystem* eventSystem() const;
    // The input this module reads: the engine's.
    Input& input() const;

protected:
    BaseInputModule() = default;

    void onEnable() override;
    void onDisable() override;

    static RaycastResult findFirstRaycast(const std::vector<RaycastResult>& results);
    static MoveDirection determineMoveDirection(float x, float y, float deadZone = 0.6f);
    // The nearest object that is an ancestor of (or equal to) both, or null.
    static GameObject* findCommonRoot(GameObject* a, GameObject* b);

    // Sends exit events to what the pointer left and enter events to what it entered, up to
    // their common parent, and keeps the pointer's hovered list.
    void handlePointerExitAndEnter(const std::shared_ptr<PointerEventData>& data, GameObject* newEnterTarget);
    std::shared_ptr<AxisEventData> getAxisEventData(float x, float y, float moveDeadZone);
    std::shared_ptr<BaseEventData> getBaseEventData();

    std::vector<RaycastResult> raycastResultCache_;

private:
    std::shared_ptr<AxisEventData> axisEventData_;
    std::shared_ptr<BaseEventData> baseEventData_;
};

}  // namespace qelt
