/*
 * Keeps the press history of a pointer event and exposes the whole record to reflection. The
 * pressed object and the one before it change only through setPointerPress, which shifts the old
 * press into lastPress_ so that both can be read afterwards. The rest of the record is made of
 * plain public fields that an input module writes directly. toString renders a selection of these
 * values as tagged text.
 */
#include "engine/ui/PointerEventData.h"

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/EventSystem.h"

namespace qelt {

GameObject* PointerEventData::pointerPress() const noexcept {
    return pointerPress_.get();
}

GameObject* PointerEventData::lastPress() const noexcept {
    return lastPress_.get();
}

void PointerEventData::setPointerPress(GameObject* pressed) {
    // Setting the same object twice must leave the history alone, or lastPress_ would become a
    // copy of the current press.
    if (pointerPress_.get() == pressed) return;
    // The old press is saved before it is overwritten. Setting A, then B, then null leaves no
    // press and B as the last one; setting A, null and A again leaves null as the last one.
    lastPress_ = pointerPress_;
    pointerPress_ = pressed;
}

std::string PointerEventData::toString() const {
    // Each of these references can be empty, so a null object prints as "Null" instead of being
    // dereferenced.
    auto nameOf = [](GameObject* go) { return go ? go->name() : std::string("Null"); };
    return fmt::format(
        "<b>Position</b>: ({:.1f}, {:.1f})\n<b>delta</b>: ({:.1f}, {:.1f})\n<b>eligibleForClick</b>: {}\n"
        "<b>pointerEnter</b>: {}\n<b>pointerPress</b>: {}\n<b>lastPointerPress</b>: {}\n"
        "<b>pointerDrag</b>: {}\n<b>Use Drag Threshold</b>: {}\n",
        position.x, position.y, delta.x, delta.y, eligibleForClick, nameOf(pointerEnter.get()),
        nameOf(pointerPress()), nameOf(lastPress()), nameOf(pointerDrag.get()), useDragThreshold);
}

QELT_REFLECT(PointerEventData) {
    cls.base<BaseEventData>();
    cls.enumeration<PointerEventData::InputButton>("InputButton",
                                                   {{"Left", PointerEventData::InputButton::Left},
                                                    {"Right", PointerEventData::InputButton::Right},
                                                    {"Middle", PointerEventData::InputButton::Middle}});
    cls.enumeration<PointerEventData::FramePressState>(
        "FramePressState", {{"Pressed", PointerEventData::FramePressState::Pressed},
                            {"Released", PointerEventData::FramePressState::Released},
                            {"PressedAndReleased", PointerEventData::FramePressState::PressedAndReleased},
                            {"NotChanged", PointerEventData::FramePressState::NotChanged}});
    cls.field("pointerEnter", &PointerEventData::pointerEnter);
    // Registered as a property rather than a field, so that reflected writes go through the setter
    // and keep lastPress in step.
    cls.property("pointerPress", &PointerEventData::pointerPress, &PointerEventData::setPointerPress);
    // Has no setter, because its value follows from the writes to pointerPress.
    cls.property("lastPress", &PointerEventData::lastPress);
    cls.field("rawPointerPress", &PointerEventData::rawPointerPress);
    cls.field("pointerDrag", &PointerEventData::pointerDrag);
    cls.field("pointerClick", &PointerEventData::pointerClick);
    cls.field("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast);
    cls.field("pointerPressRaycast", &PointerEventData::pointerPressRaycast);
    cls.field("hovered", &PointerEventData::hovered);
    cls.field("eligibleForClick", &PointerEventData::eligibleForClick);
    cls.field("pointerId", &PointerEventData::pointerId);
    cls.field("position", &PointerEventData::position);
    cls.field("delta", &PointerEventData::delta);
    cls.field("pressPosition", &PointerEventData::pressPosition);
    cls.field("clickTime", &PointerEventData::clickTime);
    cls.field("clickCount", &PointerEventData::clickCount);
    cls.field("scrollDelta", &PointerEventData::scrollDelta);
    cls.field("useDragThreshold", &PointerEventData::useDragThreshold);
    cls.field("dragging", &PointerEventData::dragging);
    cls.field("button", &PointerEventData::button);
    cls.method("IsPointerMoving", &PointerEventData::isPointerMoving);
    cls.method("IsScrolling", &PointerEventData::isScrolling);
    cls.method("ToString", &PointerEventData::toString);
    // Events are passed around as shared pointers, so reflection creates them as shared from the
    // start.
    cls.constructor([](EventSystem* eventSystem) { return std::make_shared<PointerEventData>(eventSystem); });
}

}  // namespace qelt
