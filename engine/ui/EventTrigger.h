/*
 * Declares a component that turns interface events into data-driven callbacks. Its list holds
 * entries that pair an event kind with a callback; each handler override passes its kind and data
 * to the protected execute, which looks up the matching entries. The list can be edited in place
 * or replaced as a whole.
 */
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

// The event kinds of EventTrigger entries, with the toolkit's numbering.
enum class EventTriggerType : int {
    // The values are written out so that adding or reordering lines cannot shift the number of an
    // existing kind. They do not follow the order in which events occur: Drag is 5, but BeginDrag
    // is 13.
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};

// Receives every kind of interface event and runs the callbacks of its entries of that kind,
// in entry order. Subclasses may take over single kinds by overriding their handler.
class EventTrigger : public Behaviour,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public ISubmitHandler,
                     public ICancelHandler {
    // The interfaces share one IEventSystemHandler base through virtual inheritance, so converting
    // to it is unambiguous. The component counts as a handler of every kind listed above, even
    // those without an entry.
    QELT_OBJECT(EventTrigger)
public:
    using TriggerEvent = UIEvent<std::shared_ptr<BaseEventData>>;
    struct Entry {
        // An entry reacts to clicks unless another kind is set.
        EventTriggerType eventID = EventTriggerType::PointerClick;
        TriggerEvent callback;
    };

    EventTrigger() = default;

    // Gives direct access to the stored list; a reference into it becomes invalid when the list
    // grows or is replaced.
    std::vector<std::shared_ptr<Entry>>& triggers() noexcept { return triggers_; }
    const std::vector<std::shared_ptr<Entry>>& triggers() const noexcept { return triggers_; }
    // Takes the list by value and moves it in; the old list is dropped, but an execute that is
    // running finishes with its own copy.
    void setTriggers(std::vector<std::shared_ptr<Entry>> triggers) { triggers_ = std::move(triggers); }

    void OnPointerEnter(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerExit(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerUp(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnInitializePotentialDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrop(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnScroll(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnUpdateSelected(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnSelect(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnDeselect(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnMove(const std::shared_ptr<AxisEventData>& eventData) override;
    void OnSubmit(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnCancel(const std::shared_ptr<BaseEventData>& eventData) override;

protected:
    // An override in a subclass can call this, or the base handler, to keep the entries of that
    // kind running.
    void execute(EventTriggerType id, const std::shared_ptr<BaseEventData>& eventData);

private:
    // Shared, so execute and scripts can hold entries beyond their removal. Null elements are
    // allowed.
    std::vector<std::shared_ptr<Entry>> triggers_;
};

}  // namespace qelt
