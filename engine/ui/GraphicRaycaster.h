#pragma once

#include "engine/ui/BaseRaycaster.h"

namespace qelt {

class Canvas;

// Finds the interface elements of its canvas under a pointer: active, enabled elements that are
// ray targets, whose rectangle holds the point and whose filters accept it, topmost (last drawn)
// first.
class GraphicRaycaster : public BaseRaycaster {
    QELT_OBJECT(GraphicRaycaster)
public:
    GraphicRaycaster() = default;

    bool ignoreReversedGraphics() const noexcept { return ignoreReversed_; }
    void setIgnoreReversedGraphics(bool value) noexcept { ignoreReversed_ = value; }

    void raycast(const std::shared_ptr<PointerEventData>& eventData,
                 std::vector<RaycastResult>& results) override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;
    BaseRaycaster* rootRaycaster() override;

    Canvas* canvas() const;

private:
    bool ignoreReversed_ = true;
};

}  // namespace qelt
