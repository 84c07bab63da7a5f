#include "engine/ui/Button.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void Button::press() {
    if (!isActiveAndEnabled() || !isInteractable()) return;
    onClick.invoke();
}

void Button::OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button != PointerEventData::InputButton::Left) return;
    press();
}

void Button::OnSubmit(const std::shared_ptr<BaseEventData>&) {
    press();
    if (!isActiveAndEnabled() || !isInteractable()) return;
    // Headless there is no fade to wait for: the pressed look is shown and left at once.
    doStateTransition(SelectionState::Pressed, false);
    evaluateAndTransitionToSelectionState();
}

QELT_REFLECT(Button) {
    cls.base<Selectable>();
    cls.component();
    cls.field("onClick", &Button::onClick);
    cls.method("OnPointerClick", &Button::OnPointerClick);
    cls.method("OnSubmit", &Button::OnSubmit);
}

}  // namespace qelt
