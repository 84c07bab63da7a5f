/*
 * Keeps one event record per pointer id and refreshes it from touches or from the mouse. An update
 * fetches the record, measures the movement against the stored position, then casts a ray and
 * stores the first hit; processMove and processDrag turn that into hover and drag events. Records
 * stay in pointerData_ between updates because movement, hover and press state build on earlier
 * values. The raycast cache is scratch space that is emptied after each cast.
 */
#include "engine/ui/PointerInputModule.h"

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"

namespace qelt {

bool PointerInputModule::isPointerOverGameObject(int pointerId) const {
    std::shared_ptr<PointerEventData> data = lastPointerEventData(pointerId);
    return data && data->pointerEnter;
}

std::shared_ptr<PointerEventData> PointerInputModule::lastPointerEventData(int id) const {
    auto it = pointerData_.find(id);
    return it == pointerData_.end() ? nullptr : it->second;
}

// A false result means either that the record already existed or that it was absent and not
// created; in the second case data is null.
bool PointerInputModule::getPointerData(int id, std::shared_ptr<PointerEventData>& data, bool create) {
    auto it = pointerData_.find(id);
    if (it != pointerData_.end()) {
        data = it->second;
        return false;
    }
    if (!create) {
        data.reset();
        return false;
    }
    data = std::make_shared<PointerEventData>(eventSystem());
    // The default id is -1, which is also the left mouse button's, so the record must be given its
    // own id for removePointerData to erase the right entry.
    data->pointerId = id;
    pointerData_[id] = data;
    return true;
}

void PointerInputModule::removePointerData(const std::shared_ptr<PointerEventData>& data) {
    // The entry is found by the id stored in the record, so that id must not change while the
    // pointer is tracked.
    if (data) pointerData_.erase(data->pointerId);
}

std::shared_ptr<PointerEventData> PointerInputModule::getTouchPointerEventData(const Touch& touch,
                                                                               bool& pressed,
                                                                               bool& released) {
    std::shared_ptr<PointerEventData> data;
    const bool created = getPointerData(touch.fingerId, data, true);
    data->reset();
    // A finger first seen in a later phase still counts as pressed, because its record is new.
    pressed = created || touch.phase == TouchPhase::Began;
    released = touch.phase == TouchPhase::Canceled || touch.phase == TouchPhase::Ended;
    if (created) data->position = touch.position;
    // Must run before the position is overwritten: a finger stored at (100, 50) and now at (104,
    // 50) gives (4, 0). A press gives zero, so the jump from an earlier touch is not taken for
    // movement.
    data->delta = pressed ? Vector2::zero : touch.position - data->position;
    data->position = touch.position;
    data->button = PointerEventData::InputButton::Left;
    if (touch.phase == TouchPhase::Canceled) {
        // A cancelled touch gets an empty hit, so it points at no object.
        data->pointerCurrentRaycast = RaycastResult();
    } else if (EventSystem* es = eventSystem()) {
        es->raycastAll(data, raycastResultCache_);
        data->pointerCurrentRaycast = findFirstRaycast(raycastResultCache_);
        raycastResultCache_.clear();
    }
    return data;
}

PointerEventData::FramePressState PointerInputModule::stateForMouseButton(const Input& input, int button) {
    const bool pressed = input.getMouseButtonDown(button);
    const bool released = input.getMouseButtonUp(button);
    // The joint case is tested first, or a click within one frame would be reported as a press
    // without its release.
    if (pressed && released) return PointerEventData::FramePressState::PressedAndReleased;
    if (pressed) return PointerEventData::FramePressState::Pressed;
    if (released) return PointerEventData::FramePressState::Released;
    return PointerEventData::FramePressState::NotChanged;
}

const PointerInputModule::MouseState& PointerInputModule::getMousePointerEventData() {
    std::shared_ptr<PointerEventData> left;
    const bool created = getPointerData(kMouseLeftId, left, true);
    left->reset();
    const Input& in = input();
    const Vector3 mouse = in.mousePosition();
    const Vector2 pos(mouse.x, mouse.y);
    // A new record starts at the current position, so its first delta is zero rather than the
    // distance from the origin.
    if (created) left->position = pos;
    left->delta = pos - left->position;
    left->position = pos;
    left->scrollDelta = in.mouseScrollDelta();
    left->button = PointerEventData::InputButton::Left;
    if (EventSystem* es = eventSystem()) es->raycastAll(left, raycastResultCache_);
    const RaycastResult first = findFirstRaycast(raycastResultCache_);
    left->pointerCurrentRaycast = first;
    raycastResultCache_.clear();

    // One mouse position and one ray cast serve all three buttons. Press, drag and click state is
    // not copied, since each button tracks its own.
    auto copyFrom = [&](int id, PointerEventData::InputButton button) {
        std::shared_ptr<PointerEventData> d;
        getPointerData(id, d, true);
        d->reset();
        d->position = left->position;
        d->delta = left->delta;
        d->scrollDelta = left->scrollDelta;
        d->pointerCurrentRaycast = left->pointerCurrentRaycast;
        d->pointerEnter = left->pointerEnter;
        d->button = button;
        return d;
    };
    std::shared_ptr<PointerEventData> right = copyFrom(kMouseRightId, PointerEventData::InputButton::Right);
    std::shared_ptr<PointerEventData> middle =
        copyFrom(kMouseMiddleId, PointerEventData::InputButton::Middle);

    // Callers receive a reference to this member, so the next call replaces what they see.
    mouseState_.left = ButtonState{PointerEventData::InputButton::Left, left, stateForMouseButton(in, 0)};
    mouseState_.right = ButtonState{PointerEventData::InputButton::Right, right, stateForMouseButton(in, 1)};
    mouseState_.middle =
        ButtonState{PointerEventData::InputButton::Middle, middle, stateForMouseButton(in, 2)};
    return mouseState_;
}

void PointerInputModule::processMove(const std::shared_ptr<PointerEventData>& data) {
    handlePointerExitAndEnter(data, data->pointerCurrentRaycast.gameObject.get());
}

bool PointerInputModule::shouldStartDrag(const Vector2& pressPos, const Vector2& currentPos, float threshold,
                                         bool useDragThreshold) {
    if (!useDragThreshold) return true;
    // Compares squares to avoid a square root. With a threshold of 10, a move from (0, 0) to (6,
    // 8) gives 36 + 64 = 100 and just starts the drag.
    return (pressPos - currentPos).sqrMagnitude() >= threshold * threshold;
}

void PointerInputModule::processDrag(const std::shared_ptr<PointerEventData>& data) {
    // A pointer held still sends no drag events, even in the middle of a drag.
    if (!data->isPointerMoving() || !data->pointerDrag) return;
    EventSystem* es = eventSystem();
    const float threshold = es ? static_cast<float>(es->pixelDragThreshold()) : 10.0f;
    if (!data->dragging &&
        shouldStartDrag(data->pressPosition, data->position, threshold, data->useDragThreshold)) {
        // The begin handler runs while dragging is still false; the flag then keeps it to one call
        // per drag. The first drag event follows in the same pass.
        ExecuteEvents::execute<IBeginDragHandler>(data->pointerDrag.get(), data);
        data->dragging = true;
    }
    if (data->dragging) {
        // A drag takes the press away from an object that only handles the press.
        if (data->pointerPress() != data->pointerDrag.get()) {
            ExecuteEvents::execute<IPointerUpHandler>(data->pointerPress(), data);
            data->eligibleForClick = false;
            // Comes after the up event, which still needs the pressed object as its target. The
            // object remains readable as lastPress.
            data->setPointerPress(nullptr);
            data->rawPointerPress.reset();
        }
        ExecuteEvents::execute<IDragHandler>(data->pointerDrag.get(), data);
    }
}

void PointerInputModule::clearSelection() {
    std::shared_ptr<BaseEventData> base = getBaseEventData();
    // Loops over a copy, because exit handlers may run code that changes pointerData_ and would
    // invalidate its iterators.
    for (auto& [id, data] : std::map<int, std::shared_ptr<PointerEventData>>(pointerData_)) {
        (void)id;
        handlePointerExitAndEnter(data, nullptr);
    }
    // The records are dropped only after the exit events, which need the hover state kept in them.
    pointerData_.clear();
    if (EventSystem* es = eventSystem()) es->setSelectedGameObject(nullptr, base);
}

void PointerInputModule::deselectIfSelectionChanged(GameObject* currentOverGo,
                                                    const std::shared_ptr<BaseEventData>& pointerEvent) {
    GameObject* selectHandler = ExecuteEvents::getEventHandler<ISelectHandler>(currentOverGo);
    EventSystem* es = eventSystem();
    // Only clears the selection and never selects the new object. A press that resolves to the
    // object already selected leaves it selected.
    if (es && selectHandler != es->currentSelectedGameObject())
        es->setSelectedGameObject(nullptr, pointerEvent);
}

QELT_REFLECT(PointerInputModule) {
    cls.base<BaseInputModule>();
    cls.constant("kMouseLeftId", PointerInputModule::kMouseLeftId);
    cls.constant("kMouseRightId", PointerInputModule::kMouseRightId);
    cls.constant("kMouseMiddleId", PointerInputModule::kMouseMiddleId);
    cls.constant("kFakeTouchesId", PointerInputModule::kFakeTouchesId);
}

}  // namespace qelt
