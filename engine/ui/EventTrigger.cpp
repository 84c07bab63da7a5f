/*
 * Forwards each interface event to the entries registered for its kind. Every handler only names
 * its EventTriggerType and passes the data to execute, which runs the matching callbacks in entry
 * order. The reflection blocks at the end offer the kinds, the entries and the handlers to
 * scripts.
 */
#include "engine/ui/EventTrigger.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Several entries may share a kind and all of them run: with entries Drag, Select, Drag, a Drag
// event runs the first and the third. Null entries are skipped, and a kind without entries does
// nothing. An exception from a callback ends the loop and reaches the caller.
void EventTrigger::execute(EventTriggerType id, const std::shared_ptr<BaseEventData>& eventData) {
    // Callbacks may add or remove entries while they run; the entries present now are the ones run.
    const std::vector<std::shared_ptr<Entry>> entries = triggers_;
    // The copied pointers keep an entry alive even if its own callback removes it from triggers_.
    // The kind is compared when the entry's turn comes, so a change of eventID by an earlier
    // callback counts.
    for (const std::shared_ptr<Entry>& entry : entries)
        if (entry && entry->eventID == id) entry->callback.invoke(eventData);
}

void EventTrigger::OnPointerEnter(const std::shared_ptr<PointerEventData>& e) {
    // The pointer data is passed on as BaseEventData, here and in the other pointer handlers, so a
    // callback that needs the position or button has to cast it back.
    execute(EventTriggerType::PointerEnter, e);
}
void EventTrigger::OnPointerExit(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::PointerExit, e);
}
void EventTrigger::OnPointerDown(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::PointerDown, e);
}
void EventTrigger::OnPointerUp(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::PointerUp, e);
}
void EventTrigger::OnPointerClick(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::PointerClick, e);
}
void EventTrigger::OnInitializePotentialDrag(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::InitializePotentialDrag, e);
}
void EventTrigger::OnBeginDrag(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::BeginDrag, e);
}
void EventTrigger::OnDrag(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::Drag, e);
}
void EventTrigger::OnEndDrag(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::EndDrag, e);
}
void EventTrigger::OnDrop(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::Drop, e);
}
void EventTrigger::OnScroll(const std::shared_ptr<PointerEventData>& e) {
    execute(EventTriggerType::Scroll, e);
}
void EventTrigger::OnUpdateSelected(const std::shared_ptr<BaseEventData>& e) {
    execute(EventTriggerType::UpdateSelected, e);
}
void EventTrigger::OnSelect(const std::shared_ptr<BaseEventData>& e) {
    execute(EventTriggerType::Select, e);
}
void EventTrigger::OnDeselect(const std::shared_ptr<BaseEventData>& e) {
    execute(EventTriggerType::Deselect, e);
}
void EventTrigger::OnMove(const std::shared_ptr<AxisEventData>& e) {
    // Axis data is narrowed to the base type in the same way; the object itself stays an
    // AxisEventData.
    execute(EventTriggerType::Move, e);
}
void EventTrigger::OnSubmit(const std::shared_ptr<BaseEventData>& e) {
    execute(EventTriggerType::Submit, e);
}
void EventTrigger::OnCancel(const std::shared_ptr<BaseEventData>& e) {
    execute(EventTriggerType::Cancel, e);
}

// The script names of the kinds. A new kind needs a line here besides its enumerator and its
// handler, or scripts cannot name it.
QELT_REFLECT_ENUM(EventTriggerType, "EventTriggerType") {
    e.value("PointerEnter", EventTriggerType::PointerEnter)
        .value("PointerExit", EventTriggerType::PointerExit)
        .value("PointerDown", EventTriggerType::PointerDown)
        .value("PointerUp", EventTriggerType::PointerUp)
        .value("PointerClick", EventTriggerType::PointerClick)
        .value("Drag", EventTriggerType::Drag)
        .value("Drop", EventTriggerType::Drop)
        .value("Scroll", EventTriggerType::Scroll)
        .value("UpdateSelected", EventTriggerType::UpdateSelected)
        .value("Select", EventTriggerType::Select)
        .value("Deselect", EventTriggerType::Deselect)
        .value("Move", EventTriggerType::Move)
        .value("InitializePotentialDrag", EventTriggerType::InitializePotentialDrag)
        .value("BeginDrag", EventTriggerType::BeginDrag)
        .value("EndDrag", EventTriggerType::EndDrag)
        .value("Submit", EventTriggerType::Submit)
        .value("Cancel", EventTriggerType::Cancel);
}

QELT_REFLECT(EventTrigger::Entry) {
    cls.name("Entry");
    cls.field("eventID", &EventTrigger::Entry::eventID);
    cls.field("callback", &EventTrigger::Entry::callback);
    // Lets scripts create entries, which start as PointerClick with a callback that has no
    // listeners from this class.
    cls.constructor<>();
}

QELT_REFLECT(EventTrigger) {
    cls.base<Behaviour>();
    cls.component();
    cls.nested<EventTrigger::Entry>();
    // Lambdas are used because triggers() is overloaded. The getter returns a copy of the list
    // whose entries are shared: editing an entry takes effect at once, while adding one to the
    // copy needs the list to be assigned back through the setter.
    cls.property(
        "triggers", [](EventTrigger& t) { return t.triggers(); },
        [](EventTrigger& t, std::vector<std::shared_ptr<EventTrigger::Entry>> v) {
            t.setTriggers(std::move(v));
        });
    // The handlers are virtual, so a call through these pointers reaches the override of a
    // subclass.
    cls.method("OnPointerEnter", &EventTrigger::OnPointerEnter);
    cls.method("OnPointerExit", &EventTrigger::OnPointerExit);
    cls.method("OnPointerDown", &EventTrigger::OnPointerDown);
    cls.method("OnPointerUp", &EventTrigger::OnPointerUp);
    cls.method("OnPointerClick", &EventTrigger::OnPointerClick);
    cls.method("OnInitializePotentialDrag", &EventTrigger::OnInitializePotentialDrag);
    cls.method("OnBeginDrag", &EventTrigger::OnBeginDrag);
    cls.method("OnDrag", &EventTrigger::OnDrag);
    cls.method("OnEndDrag", &EventTrigger::OnEndDrag);
    cls.method("OnDrop", &EventTrigger::OnDrop);
    cls.method("OnScroll", &EventTrigger::OnScroll);
    cls.method("OnUpdateSelected", &EventTrigger::OnUpdateSelected);
    cls.method("OnSelect", &EventTrigger::OnSelect);
    cls.method("OnDeselect", &EventTrigger::OnDeselect);
    cls.method("OnMove", &EventTrigger::OnMove);
    cls.method("OnSubmit", &EventTrigger::OnSubmit);
    cls.method("OnCancel", &EventTrigger::OnCancel);
}

}  // namespace qelt
