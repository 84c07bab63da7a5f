#pragma once

#include "engine/core/Object.h"
#include "engine/ui/ScrollRect.h"

namespace qelt {

// A scroll view inside another one: every drag moves this view and is handed on to the parent
// view as well, so both follow the finger.
class ChildScrollRect final : public ScrollRect {
    QELT_OBJECT(ChildScrollRect)
public:
    ChildScrollRect() = default;

    Ref<ScrollRect> ParentScroll;

    void OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) override;
};

}  // namespace qelt
