#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class ToggleGroup;

// A selectable that is on or off; clicking or submitting flips it. In a group, turning one on
// turns the group's others off.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
    QELT_OBJECT(Toggle)
public:
    using ToggleEvent = UIEvent<bool>;

    Toggle() = default;
    ~Toggle() override;

    bool isOn() const noexcept { return isOn_; }
    // Raises onValueChanged when the value changes.
    void setIsOn(bool value);
    // Changes the value without raising onValueChanged.
    void setIsOnWithoutNotify(bool value);

    ToggleGroup* group() const noexcept;
    void setGroup(ToggleGroup* group);

    ToggleEvent onValueChanged;

    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnSubmit(const std::shared_ptr<BaseEventData>& eventData) override;

private:
    void set(bool value, bool notify);

    bool isOn_ = true;
    Ref<ToggleGroup> group_;
};

}  // namespace qelt
