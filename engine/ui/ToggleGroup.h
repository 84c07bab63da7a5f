#pragma once

#include <vector>

#include "engine/core/Behaviour.h"

namespace qelt {

class Toggle;

// Keeps at most one of its toggles on; with allowSwitchOff the last one may be turned off too.
class ToggleGroup : public Behaviour {
    QELT_OBJECT(ToggleGroup)
public:
    ToggleGroup() = default;

    bool allowSwitchOff = false;

    // The group's toggles that are on and active, in the order they joined.
    std::vector<Toggle*> activeToggles() const;
    bool anyTogglesOn() const;
    void setAllTogglesOff();

    // Toggle's side of the membership.
    void registerToggle(Toggle* toggle);
    void unregisterToggle(Toggle* toggle);
    void notifyToggleOn(Toggle* toggle);
    // Whether `toggle` may turn off without leaving the group with none on.
    bool allowsOff(const Toggle* toggle) const;

private:
    std::vector<Ref<Toggle>> toggles_;
};

}  // namespace qelt
