#pragma once

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class GameObject;

// A click listener that tells single from double clicks: with a double-click callback set, a
// single click is reported 0.25 s late, and a second click within 0.25 s (by the events' click
// times) becomes one double click instead; without one, clicks are reported at once.
class UIClickHandler : public Behaviour, public IPointerClickHandler, public IPointerDownHandler {
    QELT_OBJECT(UIClickHandler)
public:
    using PointerAction = UIEvent<std::shared_ptr<PointerEventData>>;
    static constexpr float DoubleClickTime = 0.25f;

    UIClickHandler() = default;

    PointerAction onPointerClick;
    PointerAction onDoublePointerClick;
    std::string Sound;

    static UIClickHandler* Get(GameObject* go, const char* sound = nullptr);

    void AddClickEvent(PointerAction::Function action);
    void RemoveClickEvent(const PointerAction::Function& action);
    // Drops every callback and destroys this component.
    void RemoveAllHandler();

    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;

    // Inspection for tests and tools.
    bool isDoubleClickPending() const noexcept { return _isDoubleClick; }
    float lastClickTime() const noexcept { return _lastClickTime; }

private:
    Routine ClickHandler(std::shared_ptr<PointerEventData> eventData);
    void ClickCallback(const std::shared_ptr<PointerEventData>& eventData);

    bool _isDoubleClick = false;
    bool _isClick = false;
    float _lastClickTime = 0.0f;
    float _fixTime = 0.0f;
};

}  // namespace qelt
