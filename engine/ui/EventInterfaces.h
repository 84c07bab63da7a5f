#pragma once

#include <memory>
#include <stdexcept>

#include "engine/ui/AxisEventData.h"
#include "engine/ui/BaseEventData.h"
#include "engine/ui/PointerEventData.h"

namespace qelt {

// The event handler interfaces of the pointer-event system. A component receives an event by
// implementing the interface; the input module finds it on the hit object or its parents.
// Handler methods carry the names the framework's components and the scripts know them by
// (a component's OnPointerClick is both its handler and its script-visible receiver).
class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
};

namespace event_detail {
template <class Data>
std::shared_ptr<Data> expect(const std::shared_ptr<BaseEventData>& data) {
    auto typed = std::dynamic_pointer_cast<Data>(data);
    if (!typed) throw std::invalid_argument("event data of the wrong kind for this handler");
    return typed;
}
}  // namespace event_detail

#define QELT_EVENT_HANDLER(Interface, Method, Data)                                            \
    class Interface : public virtual IEventSystemHandler {                                     \
    public:                                                                                    \
        virtual void Method(const std::shared_ptr<Data>& eventData) = 0;                       \
        static void dispatch(Interface& handler, const std::shared_ptr<BaseEventData>& data) { \
            handler.Method(event_detail::expect<Data>(data));                                  \
        }                                                                                      \
    };

QELT_EVENT_HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData)
QELT_EVENT_HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData)
QELT_EVENT_HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData)
QELT_EVENT_HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData)
QELT_EVENT_HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData)
QELT_EVENT_HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData)
QELT_EVENT_HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData)
QELT_EVENT_HANDLER(IDragHandler, OnDrag, PointerEventData)
QELT_EVENT_HANDLER(IEndDragHandler, OnEndDrag, PointerEventData)
QELT_EVENT_HANDLER(IDropHandler, OnDrop, PointerEventData)
QELT_EVENT_HANDLER(IScrollHandler, OnScroll, PointerEventData)
QELT_EVENT_HANDLER(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData)
QELT_EVENT_HANDLER(ISelectHandler, OnSelect, BaseEventData)
QELT_EVENT_HANDLER(IDeselectHandler, OnDeselect, BaseEventData)
QELT_EVENT_HANDLER(IMoveHandler, OnMove, AxisEventData)
QELT_EVENT_HANDLER(ISubmitHandler, OnSubmit, BaseEventData)
QELT_EVENT_HANDLER(ICancelHandler, OnCancel, BaseEventData)

#undef QELT_EVENT_HANDLER

}  // namespace qelt
