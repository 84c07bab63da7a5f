/*
 * Turns the state of touches, mouse and keyboard into events on interface objects. Each process()
 * call serves the selected object's update first, then touches or else the mouse, then keyboard
 * moves, and last submit and cancel. Touch and mouse share beginPress() and endPress(), which keep
 * the press, click and drag targets in the pointer's event data between frames. Held keys repeat
 * by a count, a time and a direction that also last across frames.
 */
#include "engine/ui/StandaloneInputModule.h"

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"

namespace qelt {

float StandaloneInputModule::unscaledTime() const {
    return static_cast<float>(gameObject()->engine().time().unscaledTime());
}

// Opposite keys cancel out to 0, and an arrow held with its letter key counts once, so each axis
// is -1, 0 or 1.
Vector2 StandaloneInputModule::rawMoveVector() const {
    const Input& in = input();
    Vector2 move;
    if (in.getKey(KeyCode::RightArrow) || in.getKey(KeyCode::D)) move.x += 1.0f;
    if (in.getKey(KeyCode::LeftArrow) || in.getKey(KeyCode::A)) move.x -= 1.0f;
    if (in.getKey(KeyCode::UpArrow) || in.getKey(KeyCode::W)) move.y += 1.0f;
    if (in.getKey(KeyCode::DownArrow) || in.getKey(KeyCode::S)) move.y -= 1.0f;
    return move;
}

bool StandaloneInputModule::shouldActivateModule() const {
    return isActiveAndEnabled();
}

// Both positions start equal, so a mouse moved while the module was inactive does not count as
// movement. An existing selection is kept; the first-selected object is the fallback.
void StandaloneInputModule::activateModule() {
    const Vector3 m = input().mousePosition();
    mousePosition_ = Vector2(m.x, m.y);
    lastMousePosition_ = mousePosition_;
    EventSystem* es = eventSystem();
    if (!es) return;
    GameObject* toSelect = es->currentSelectedGameObject();
    if (!toSelect) toSelect = es->firstSelectedGameObject();
    es->setSelectedGameObject(toSelect, getBaseEventData());
}

void StandaloneInputModule::deactivateModule() {
    clearSelection();
}

void StandaloneInputModule::updateModule() {
    // The old position has to be saved before the new one overwrites it.
    lastMousePosition_ = mousePosition_;
    const Vector3 m = input().mousePosition();
    mousePosition_ = Vector2(m.x, m.y);
}

// A used event ends the keyboard part early: a selected object that uses its update event gets no
// move, and one that uses a move gets no submit or cancel in that call.
void StandaloneInputModule::process() {
    EventSystem* es = eventSystem();
    if (!es) return;
    bool usedEvent = sendUpdateEventToSelectedObject();
    if (!processTouchEvents() && input().mousePresent()) processMouseEvent();
    if (es->sendNavigationEvents()) {
        if (!usedEvent) usedEvent |= sendMoveEventToSelectedObject();
        if (!usedEvent) sendSubmitEventToSelectedObject();
    }
}

// Returns true when there was a touch at all, Indirect ones included, and process() then leaves
// the mouse out.
bool StandaloneInputModule::processTouchEvents() {
    const std::vector<Touch> touches = input().touches();
    for (const Touch& touch : touches) {
        if (touch.type == TouchType::Indirect) continue;
        bool pressed = false, released = false;
        std::shared_ptr<PointerEventData> data = getTouchPointerEventData(touch, pressed, released);
        processTouchPress(data, pressed, released);
        if (!released) {
            processMove(data);
            processDrag(data);
        } else {
            // A lifted finger gets no move or drag step; its pointer data is dropped once the
            // release has been handled.
            removePointerData(data);
        }
    }
    return !touches.empty();
}

// A tap that begins and ends within one frame has both flags set and runs the whole press before
// the release.
void StandaloneInputModule::processTouchPress(const std::shared_ptr<PointerEventData>& data, bool pressed,
                                              bool released) {
    GameObject* currentOverGo = data->pointerCurrentRaycast.gameObject.get();
    if (pressed) beginPress(data, currentOverGo, true);
    if (released) {
        endPress(data, currentOverGo);
        // A lifted finger hovers over nothing.
        ExecuteEvents::executeHierarchy<IPointerExitHandler>(data->pointerEnter.get(), data);
        data->pointerEnter.reset();
    }
}

// Starts a press by resetting the click and drag state, then finds the targets for press, click
// and drag separately. They may differ: a press on a button inside a draggable panel can click the
// button or drag the panel.
void StandaloneInputModule::beginPress(const std::shared_ptr<PointerEventData>& data,
                                       GameObject* currentOverGo, bool enterFirst) {
    data->eligibleForClick = true;
    data->delta = Vector2::zero;
    data->dragging = false;
    data->useDragThreshold = true;
    data->pressPosition = data->position;
    data->pointerPressRaycast = data->pointerCurrentRaycast;
    // Comes before the down event, so a selection made by a down handler is not undone here.
    deselectIfSelectionChanged(currentOverGo, data);
    // A finger has no hover before it lands, so touch asks for the enter event ahead of the down
    // event; the mouse passes false.
    if (enterFirst && data->pointerEnter.get() != currentOverGo) {
        handlePointerExitAndEnter(data, currentOverGo);
        data->pointerEnter = currentOverGo;
    }
    GameObject* newPressed = ExecuteEvents::executeHierarchy<IPointerDownHandler>(currentOverGo, data);
    GameObject* newClick = ExecuteEvents::getEventHandler<IPointerClickHandler>(currentOverGo);
    // An object that handles clicks but not pointer-down still becomes the pressed object, which
    // endPress() needs for its click.
    if (!newPressed) newPressed = newClick;
    const float time = unscaledTime();
    // Presses on the same object count up while each comes under 0.3 s after the one before: at
    // 1.0, 1.2 and 1.4 s they count 1, 2, 3, and one at 1.8 s starts again at 1. The comparison
    // has to come before setPointerPress() records the new press.
    if (newPressed == data->lastPress()) {
        if (time - data->clickTime < 0.3f)
            ++data->clickCount;
        else
            data->clickCount = 1;
    } else {
        data->clickCount = 1;
    }
    data->setPointerPress(newPressed);
    data->rawPointerPress = currentOverGo;
    data->pointerClick = newClick;
    data->clickTime = time;
    // Sent after useDragThreshold was set to true above, so a handler such as Slider can switch it
    // off for this press.
    data->pointerDrag = ExecuteEvents::getEventHandler<IDragHandler>(currentOverGo);
    if (GameObject* drag = data->pointerDrag.get())
        ExecuteEvents::execute<IInitializePotentialDragHandler>(drag, data);
}

// Sends up, click, drop and end-drag in that order. The drop goes to whatever lies under the
// pointer, the end-drag to the dragged object.
void StandaloneInputModule::endPress(const std::shared_ptr<PointerEventData>& data,
                                     GameObject* currentOverGo) {
    ExecuteEvents::execute<IPointerUpHandler>(data->pointerPress(), data);
    // A click needs the release over the object that took the press.
    GameObject* clickHandler = ExecuteEvents::getEventHandler<IPointerClickHandler>(currentOverGo);
    GameObject* pressedGo = data->pointerPress();
    if (pressedGo && pressedGo == clickHandler && data->eligibleForClick)
        ExecuteEvents::execute<IPointerClickHandler>(pressedGo, data);
    if (data->pointerDrag && data->dragging)
        ExecuteEvents::executeHierarchy<IDropHandler>(currentOverGo, data);
    // The press fields are cleared before the end-drag event, whose handler finds pointerPress()
    // empty, while pointerDrag and dragging last until after it.
    data->eligibleForClick = false;
    data->setPointerPress(nullptr);
    data->rawPointerPress.reset();
    data->pointerClick.reset();
    if (data->pointerDrag && data->dragging)
        ExecuteEvents::execute<IEndDragHandler>(data->pointerDrag.get(), data);
    data->dragging = false;
    data->pointerDrag.reset();
}

// Each button has its own event data, so presses and drags of different buttons do not mix.
// processMove() runs for the left button's data alone, or one mouse movement would be handled
// three times.
void StandaloneInputModule::processMouseEvent() {
    const MouseState& state = getMousePointerEventData();
    const ButtonState left = state.left;
    processMousePress(left);
    processMove(left.data);
    processDrag(left.data);
    const ButtonState right = state.right;
    processMousePress(right);
    processDrag(right.data);
    const ButtonState middle = state.middle;
    processMousePress(middle);
    processDrag(middle.data);
    if (left.data->isScrolling()) {
        GameObject* scrollHandler =
            ExecuteEvents::getEventHandler<IScrollHandler>(left.data->pointerCurrentRaycast.gameObject.get());
        ExecuteEvents::executeHierarchy<IScrollHandler>(scrollHandler, left.data);
    }
}

void StandaloneInputModule::processMousePress(const ButtonState& button) {
    const std::shared_ptr<PointerEventData>& data = button.data;
    GameObject* currentOverGo = data->pointerCurrentRaycast.gameObject.get();
    if (button.pressedThisFrame()) beginPress(data, currentOverGo, false);
    if (button.releasedThisFrame()) {
        endPress(data, currentOverGo);
        // The pointer may have moved onto another object while pressed: hover that one now.
        if (currentOverGo != data->pointerEnter.get()) {
            // Going through null first leaves the old object completely before the new one is
            // entered.
            handlePointerExitAndEnter(data, nullptr);
            handlePointerExitAndEnter(data, currentOverGo);
        }
    }
}

// The result tells process() whether the object used the event; with nothing selected it is false
// and keyboard handling goes on.
bool StandaloneInputModule::sendUpdateEventToSelectedObject() {
    EventSystem* es = eventSystem();
    GameObject* selected = es ? es->currentSelectedGameObject() : nullptr;
    if (!selected) return false;
    std::shared_ptr<BaseEventData> data = getBaseEventData();
    ExecuteEvents::execute<IUpdateSelectedHandler>(selected, data);
    return data->used();
}

// A fresh key press moves at once, and a held key waits repeatDelay_ for its first repeat, then 1
// / actionsPerSecond_ between the next ones. With 0.5 s and 10 per second, a key pressed at 2.0 s
// repeats just after 2.5 s and then about every 0.1 s.
bool StandaloneInputModule::sendMoveEventToSelectedObject() {
    const float time = unscaledTime();
    const Vector2 move = rawMoveVector();
    if (move.x == 0.0f && move.y == 0.0f) {
        consecutiveMoves_ = 0;
        return false;
    }
    // A positive dot product means roughly the same way: right followed by right and up gives 1,
    // while a right-angle turn gives 0 and an opposite move -1.
    const bool similarDir = Vector2::dot(move, lastMoveVector_) > 0.0f;
    const Input& in = input();
    const bool pressedNow = in.getKeyDown(KeyCode::LeftArrow) || in.getKeyDown(KeyCode::RightArrow) ||
                            in.getKeyDown(KeyCode::UpArrow) || in.getKeyDown(KeyCode::DownArrow) ||
                            in.getKeyDown(KeyCode::A) || in.getKeyDown(KeyCode::D) ||
                            in.getKeyDown(KeyCode::W) || in.getKeyDown(KeyCode::S);
    bool allow = pressedNow;
    if (!allow) {
        if (similarDir && consecutiveMoves_ == 1)
            allow = time > prevActionTime_ + repeatDelay_;
        else
            allow = actionsPerSecond_ > 0.0f && time > prevActionTime_ + 1.0f / actionsPerSecond_;
    }
    if (!allow) return false;
    std::shared_ptr<AxisEventData> axis = getAxisEventData(move.x, move.y, 0.6f);
    bool used = false;
    if (axis->moveDir != MoveDirection::None) {
        EventSystem* es = eventSystem();
        if (GameObject* selected = es ? es->currentSelectedGameObject() : nullptr)
            ExecuteEvents::execute<IMoveHandler>(selected, axis);
        used = axis->used();
        // A new direction restarts the count, so its next repeat waits the long delay again. Count
        // and time advance even when nothing is selected.
        if (!similarDir) consecutiveMoves_ = 0;
        ++consecutiveMoves_;
        prevActionTime_ = time;
        lastMoveVector_ = move;
    } else {
        consecutiveMoves_ = 0;
    }
    return used;
}

// Reacts to the frame in which a key goes down, so holding Return does not submit repeatedly. Both
// events share one data object, and either handler can mark it used.
bool StandaloneInputModule::sendSubmitEventToSelectedObject() {
    EventSystem* es = eventSystem();
    GameObject* selected = es ? es->currentSelectedGameObject() : nullptr;
    if (!selected) return false;
    std::shared_ptr<BaseEventData> data = getBaseEventData();
    const Input& in = input();
    if (in.getKeyDown(KeyCode::Return)) ExecuteEvents::execute<ISubmitHandler>(selected, data);
    if (in.getKeyDown(KeyCode::Escape)) ExecuteEvents::execute<ICancelHandler>(selected, data);
    return data->used();
}

QELT_REFLECT(StandaloneInputModule) {
    cls.base<PointerInputModule>();
    cls.component();
    cls.property("inputActionsPerSecond", &StandaloneInputModule::inputActionsPerSecond,
                 &StandaloneInputModule::setInputActionsPerSecond);
    cls.property("repeatDelay", &StandaloneInputModule::repeatDelay, &StandaloneInputModule::setRepeatDelay);
    cls.property("forceModuleActive", &StandaloneInputModule::forceModuleActive,
                 &StandaloneInputModule::setForceModuleActive);
}

}  // namespace qelt
