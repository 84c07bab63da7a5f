/*
 * Flips a two-state control on a left click or submit, and keeps it in step with its group. The
 * setters, clicks and submits lead into set(), which asks the group before turning off and tells
 * it after turning on; only then does onValueChanged run.
 */
#include "engine/ui/Toggle.h"

#include "engine/core/reflect/Registry.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/ToggleGroup.h"

namespace qelt {

Toggle::~Toggle() {
    if (ToggleGroup* g = group_.get()) g->unregisterToggle(this);
}

ToggleGroup* Toggle::group() const noexcept {
    return group_.get();
}

void Toggle::setIsOn(bool value) {
    set(value, true);
}

void Toggle::setIsOnWithoutNotify(bool value) {
    set(value, false);
}

void Toggle::set(bool value, bool notify) {
    if (value == isOn_) return;
    ToggleGroup* g = group_.get();
    if (!value && g && !g->allowsOff(this)) return;
    // Stored before the group is told: its others then turn off through set(), and allowsOff()
    // lets them go because it finds this toggle on.
    isOn_ = value;
    if (value && g) g->notifyToggleOn(this);
    if (notify) onValueChanged.invoke(isOn_);
}

void Toggle::setGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.get()) old->unregisterToggle(this);
    group_ = group;
    if (group) {
        // Joined before notifying, since allowsOff() searches the group's own list for the toggle
        // that stays on.
        group->registerToggle(this);
        if (isOn_) group->notifyToggleOn(this);
    }
}

void Toggle::OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button != PointerEventData::InputButton::Left || !isActiveAndEnabled() ||
        !isInteractable())
        return;
    setIsOn(!isOn_);
}

void Toggle::OnSubmit(const std::shared_ptr<BaseEventData>&) {
    if ((isActiveAndEnabled() && isInteractable())) setIsOn(!isOn_);
}

QELT_REFLECT(Toggle) {
    cls.base<Selectable>();
    cls.component();
    cls.property("isOn", &Toggle::isOn, &Toggle::setIsOn);
    cls.property("group", &Toggle::group, &Toggle::setGroup);
    cls.field("onValueChanged", &Toggle::onValueChanged);
    cls.method("SetIsOnWithoutNotify", &Toggle::setIsOnWithoutNotify);
    cls.method("OnPointerClick", &Toggle::OnPointerClick);
    cls.method("OnSubmit", &Toggle::OnSubmit);
}

}  // namespace qelt
