/*
 * Holds the membership list of a toggle group and applies its rules. A toggle joins and leaves
 * through register and unregister, asks allowsOff() before turning off and calls notifyToggleOn()
 * after turning on, which switches the others off by calling back into them.
 */
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Toggle.h"

namespace qelt {

std::vector<Toggle*> ToggleGroup::activeToggles() const {
    std::vector<Toggle*> out;
    for (const auto& ref : toggles_) {
        Toggle* t = ref.get();
        if (t && t->isOn() && t->gameObject()->activeInHierarchy()) out.push_back(t);
    }
    return out;
}

bool ToggleGroup::anyTogglesOn() const {
    return !activeToggles().empty();
}

void ToggleGroup::setAllTogglesOff() {
    const bool old = allowSwitchOff;
    // Raised for the loop because allowsOff() would otherwise refuse the last toggle that is on.
    // The loop walks a copy, as onValueChanged listeners may change the membership.
    allowSwitchOff = true;
    for (const auto& ref : std::vector<Ref<Toggle>>(toggles_))
        if (Toggle* t = ref.get()) t->setIsOn(false);
    allowSwitchOff = old;
}

void ToggleGroup::registerToggle(Toggle* toggle) {
    if (std::find(toggles_.begin(), toggles_.end(), Ref<Toggle>(toggle)) == toggles_.end())
        toggles_.emplace_back(toggle);
}

void ToggleGroup::unregisterToggle(Toggle* toggle) {
    // Compares the pointer even for a destroyed toggle, as Toggle's destructor calls this; empty
    // references go too.
    std::erase_if(toggles_,
                  [toggle](const Ref<Toggle>& r) { return r.getEvenIfDestroyed() == toggle || r.isNull(); });
}

void ToggleGroup::notifyToggleOn(Toggle* toggle) {
    for (const auto& ref : std::vector<Ref<Toggle>>(toggles_)) {
        Toggle* t = ref.get();
        if (t && t != toggle) t->setIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::allowsOff(const Toggle* toggle) const {
    if (allowSwitchOff) return true;
    // With A and B both on, A may turn off; B, then alone, is refused. Inactive toggles count
    // here, unlike in activeToggles().
    for (const auto& ref : toggles_) {
        const Toggle* t = ref.get();
        if (t && t != toggle && t->isOn()) return true;
    }
    return false;
}

QELT_REFLECT(ToggleGroup) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    cls.method("ActiveToggles", &ToggleGroup::activeToggles);
    cls.method("AnyTogglesOn", &ToggleGroup::anyTogglesOn);
    cls.method("SetAllTogglesOff", &ToggleGroup::setAllTogglesOff);
    cls.method("RegisterToggle", &ToggleGroup::registerToggle);
    cls.method("UnregisterToggle", &ToggleGroup::unregisterToggle);
    cls.method("NotifyToggleOn", &ToggleGroup::notifyToggleOn);
}

}  // namespace qelt
