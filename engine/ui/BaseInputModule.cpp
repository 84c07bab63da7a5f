/*
 * Shared groundwork for input modules: picking the raycast hit, turning axis values into
 * directions, and telling objects when a pointer enters or leaves them. Hover changes walk the
 * parent chains of the old and new target up to their common root, and the pointer's data
 * remembers the target and the hovered objects between calls. The event records it hands out are
 * made once and reused.
 */
#include "engine/ui/BaseInputModule.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/PointerEventData.h"

namespace qelt {

EventSystem* BaseInputModule::eventSystem() const {
    return getComponent<EventSystem>();
}

Input& BaseInputModule::input() const {
    return gameObject()->engine().input();
}

// Enabling or disabling a module makes the event system on the same object refresh its modules.
void BaseInputModule::onEnable() {
    if (EventSystem* es = eventSystem()) es->updateModules();
}

void BaseInputModule::onDisable() {
    if (EventSystem* es = eventSystem()) es->updateModules();
}

// Takes the first hit that has an object, so the caller's order decides; without one the result is
// a default, empty hit.
RaycastResult BaseInputModule::findFirstRaycast(const std::vector<RaycastResult>& results) {
    for (const RaycastResult& r : results)
        if (r.gameObject) return r;
    return RaycastResult();
}

// Squared lengths are compared to avoid a square root. The larger axis wins and a tie goes to the
// vertical: (0.5, 0.5) with a dead zone of 0.6 passes, as 0.5 >= 0.36, and gives Up.
MoveDirection BaseInputModule::determineMoveDirection(float x, float y, float deadZone) {
    if (Vector2(x, y).sqrMagnitude() < deadZone * deadZone) return MoveDirection::None;
    if (std::fabs(x) > std::fabs(y)) return x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
    return y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
}

// The search includes the objects themselves, so when `a` is an ancestor of `b` the result is `a`.
GameObject* BaseInputModule::findCommonRoot(GameObject* a, GameObject* b) {
    if (!a || !b) return nullptr;
    for (GameObject* x = a; x; x = x->parent())
        for (GameObject* y = b; y; y = y->parent())
            if (x == y) return x;
    return nullptr;
}

void BaseInputModule::handlePointerExitAndEnter(const std::shared_ptr<PointerEventData>& data,
                                                GameObject* newEnterTarget) {
    const std::shared_ptr<BaseEventData> base = data;
    if (!newEnterTarget || !data->pointerEnter) {
        // The list is moved out first, so the loop does not depend on what handlers do to the
        // event's own list.
        std::vector<Ref<GameObject>> hovered = std::move(data->hovered);
        data->hovered.clear();
        for (const Ref<GameObject>& go : hovered)
            if (GameObject* live = go.get()) ExecuteEvents::execute<IPointerExitHandler>(live, base);
        if (!newEnterTarget) {
            data->pointerEnter.reset();
            return;
        }
    }
    if (data->pointerEnter.get() == newEnterTarget) return;
    // Objects from the common root upwards stay hovered and get no events. Going from C in A/B/C
    // to D in A/D exits C, then B, and enters D, while A hears nothing. Without an old target
    // there is no common root, and the new target's whole chain is entered.
    GameObject* commonRoot = findCommonRoot(data->pointerEnter.get(), newEnterTarget);
    if (GameObject* old = data->pointerEnter.get()) {
        // The chain is gathered before any handler runs, since a handler may move or destroy
        // objects; the references let destroyed ones be skipped.
        std::vector<Ref<GameObject>> chain;
        for (GameObject* go = old; go && go != commonRoot; go = go->parent()) chain.emplace_back(go);
        for (const Ref<GameObject>& go : chain) {
            GameObject* live = go.get();
            if (!live) continue;
            ExecuteEvents::execute<IPointerExitHandler>(live, base);
            std::erase(data->hovered, go);
        }
    }
    data->pointerEnter = newEnterTarget;
    std::vector<Ref<GameObject>> chain;
    for (GameObject* go = newEnterTarget; go && go != commonRoot; go = go->parent()) chain.emplace_back(go);
    for (const Ref<GameObject>& go : chain) {
        GameObject* live = go.get();
        if (!live) continue;
        ExecuteEvents::execute<IPointerEnterHandler>(live, base);
        data->hovered.push_back(go);
    }
}

// Each call overwrites the same record, so a caller that keeps it sees the values of the latest
// move. reset() clears only the used flag, hence both move fields are set again.
std::shared_ptr<AxisEventData> BaseInputModule::getAxisEventData(float x, float y, float moveDeadZone) {
    if (!axisEventData_) axisEventData_ = std::make_shared<AxisEventData>(eventSystem());
    axisEventData_->reset();
    axisEventData_->moveVector = Vector2(x, y);
    axisEventData_->moveDir = determineMoveDirection(x, y, moveDeadZone);
    return axisEventData_;
}

std::shared_ptr<BaseEventData> BaseInputModule::getBaseEventData() {
    if (!baseEventData_) baseEventData_ = std::make_shared<BaseEventData>(eventSystem());
    baseEventData_->reset();
    return baseEventData_;
}

QELT_REFLECT(BaseInputModule) {
    cls.base<Behaviour>();
    cls.method("Process", &BaseInputModule::process);
    cls.method("IsModuleSupported", &BaseInputModule::isModuleSupported);
    cls.method("ShouldActivateModule", &BaseInputModule::shouldActivateModule);
    cls.method("IsPointerOverGameObject", &BaseInputModule::isPointerOverGameObject);
}

}  // namespace qelt
