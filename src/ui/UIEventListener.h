#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ui/EventTrigger.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class GameObject;

// Turns the pointer events of an element into script callbacks: click (with the click sound),
// hover, press, drag phases and drop. Raw trigger entries of the other kinds run as on any
// event trigger; those of the nine kinds handled here never run.
class UIEventListener : public EventTrigger {
    QELT_OBJECT(UIEventListener)
public:
    using PointerAction = UIEvent<std::shared_ptr<PointerEventData>>;
    using FlagAction = UIEvent<bool, std::shared_ptr<PointerEventData>>;
    using PhaseAction = UIEvent<std::int32_t, std::shared_ptr<PointerEventData>>;

    UIEventListener() = default;

    PointerAction onClick;
    FlagAction onHover;
    FlagAction onPress;
    PhaseAction onDrag;
    PointerAction onDrop;
    std::string Sound;

    // The listener on go, added if missing; a non-null sound replaces Sound.
    static UIEventListener* Get(GameObject* go, const char* sound = nullptr);

    void AddClickEvent(PointerAction::Function anotherClickAction);
    void RemoveClickEvent(const PointerAction::Function& anotherClickAction);
    void AddPressEvent(FlagAction::Function anotherPressAction);
    void RemovePressEvent(const FlagAction::Function& anotherPressAction);
    void AddEventRaw(int eventTriggerType, TriggerEvent::Function callbcak);
    void RemoveEventRaw(int eventTriggerType);
    void RemoveAllEventRaw();

    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerEnter(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerExit(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerUp(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrop(const std::shared_ptr<PointerEventData>& eventData) override;
};

}  // namespace qelt
