#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

// A selectable that raises onClick when clicked with the primary button or submitted.
class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
    QELT_OBJECT(Button)
public:
    using ButtonClickedEvent = UIEvent<>;

    Button() = default;

    ButtonClickedEvent onClick;

    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnSubmit(const std::shared_ptr<BaseEventData>& eventData) override;

private:
    void press();
};

}  // namespace qelt
