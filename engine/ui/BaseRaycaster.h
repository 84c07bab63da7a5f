#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/RaycastResult.h"

namespace qelt {

class PointerEventData;

// A source of pointer hits (interface graphics, later physics). Enabled ray casters are asked in
// the order they were enabled; the event system sorts their hits.
class BaseRaycaster : public Behaviour {
    QELT_OBJECT(BaseRaycaster)
public:
    ~BaseRaycaster() override;

    virtual void raycast(const std::shared_ptr<PointerEventData>& eventData,
                         std::vector<RaycastResult>& results) = 0;
    // Hits of a higher priority come first, whatever their depth.
    virtual int sortOrderPriority() const { return 0; }
    virtual int renderOrderPriority() const { return 0; }
    // The ray caster of the outermost canvas (this one for non-interface casters).
    virtual BaseRaycaster* rootRaycaster() { return this; }

    static const std::vector<BaseRaycaster*>& raycasters();

protected:
    BaseRaycaster() = default;
    void onEnable() override;
    void onDisable() override;
};

}  // namespace qelt
