#pragma once

#include <memory>
#include <string>

#include "engine/ui/EventInterfaces.h"
#include "src/luahost/EventForwarder.h"

namespace qelt {

// Forwards the pointer events of the pointer-event system on the object to one script callable.
// Flags, in order: down, up, click, enter, exit.
class IPointerEvent : public EventForwarder<std::shared_ptr<PointerEventData>, 5>,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IPointerClickHandler,
                      public IPointerEnterHandler,
                      public IPointerExitHandler {
    QELT_OBJECT(IPointerEvent)
public:
    IPointerEvent() = default;

    // Stores the callback (replacing any earlier one) and sets the flags.
    void addListener(Callback listener, bool down, bool up, bool click, bool enter, bool exit);

    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerUp(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerEnter(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerExit(const std::shared_ptr<PointerEventData>& eventData) override;
};

}  // namespace qelt
