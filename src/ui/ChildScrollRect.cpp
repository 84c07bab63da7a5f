/*
 * Runs each drag event through the base scroll view first and then passes the same event object to
 * ParentScroll. When that reference yields null, this view scrolls alone.
 */
#include "src/ui/ChildScrollRect.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void ChildScrollRect::OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) {
    ScrollRect::OnBeginDrag(eventData);
    // The call is virtual, so a parent that is itself a ChildScrollRect passes the event further
    // up; the chain must not lead back here, or the calls would recurse without end.
    if (ScrollRect* parent = ParentScroll.get()) parent->OnBeginDrag(eventData);
}

void ChildScrollRect::OnDrag(const std::shared_ptr<PointerEventData>& eventData) {
    ScrollRect::OnDrag(eventData);
    if (ScrollRect* parent = ParentScroll.get()) parent->OnDrag(eventData);
}

void ChildScrollRect::OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) {
    ScrollRect::OnEndDrag(eventData);
    if (ScrollRect* parent = ParentScroll.get()) parent->OnEndDrag(eventData);
}

QELT_REFLECT(ChildScrollRect) {
    cls.base<ScrollRect>();
    cls.component();
    cls.property(
        "ParentScroll", [](const ChildScrollRect& c) { return c.ParentScroll.get(); },
        [](ChildScrollRect& c, ScrollRect* s) { c.ParentScroll = s; });
    cls.method("OnBeginDrag", &ChildScrollRect::OnBeginDrag);
    cls.method("OnDrag", &ChildScrollRect::OnDrag);
    cls.method("OnEndDrag", &ChildScrollRect::OnEndDrag);
}

}  // namespace qelt
