#pragma once

#include <memory>
#include <string>

#include "engine/ui/EventInterfaces.h"
#include "src/luahost/EventForwarder.h"

namespace qelt {

// Forwards the drag events of the pointer-event system on the object to one script callable.
// Flags, in order: begin, draging, end.
class IDragEvent : public EventForwarder<std::shared_ptr<PointerEventData>, 3>,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
    QELT_OBJECT(IDragEvent)
public:
    IDragEvent() = default;

    // Stores the callback (replacing any earlier one) and sets the flags.
    void addListener(Callback listener, bool begin, bool draging, bool end);

    void OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) override;
};

}  // namespace qelt
