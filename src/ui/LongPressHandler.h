#pragma once

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class GameObject;

// Fires once when a press on the element is held for 0.5 s of game time; releasing earlier
// cancels it. Leaving the element while pressed does not.
class LongPressHandler : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
    QELT_OBJECT(LongPressHandler)
public:
    using PointerAction = UIEvent<std::shared_ptr<PointerEventData>>;
    static constexpr float HoldTime = 0.5f;

    LongPressHandler() = default;

    PointerAction onLongPressClick;
    std::string Sound;

    // The handler on go, added if missing; the sound is stored even when null (as empty).
    static LongPressHandler* Get(GameObject* go, const char* sound = nullptr);
    bool IsEmpty() const noexcept { return onLongPressClick.empty(); }
    void RemoveAllHandler();

    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerUp(const std::shared_ptr<PointerEventData>& eventData) override;

private:
    Routine WaitLongPress(std::shared_ptr<PointerEventData> eventData);

    bool _isUp = true;
};

}  // namespace qelt
