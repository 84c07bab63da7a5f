#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/RaycastResult.h"

namespace qelt {

class BaseEventData;
class BaseInputModule;
class PointerEventData;

// Runs the pointer-event system each frame: keeps the selected object, asks every ray caster
// for the hits under a pointer and lets the active input module turn input into events.
class EventSystem final : public Behaviour {
    QELT_OBJECT(EventSystem)
public:
    EventSystem() = default;
    ~EventSystem() override;

    // The most recently enabled event system, or null.
    static EventSystem* current();
    static void setCurrent(EventSystem* system);

    GameObject* firstSelectedGameObject() const noexcept { return firstSelected_.get(); }
    void setFirstSelectedGameObject(GameObject* go) noexcept { firstSelected_ = go; }
    GameObject* currentSelectedGameObject() const noexcept { return selected_.get(); }
    bool sendNavigationEvents() const noexcept { return sendNavigationEvents_; }
    void setSendNavigationEvents(bool value) noexcept { sendNavigationEvents_ = value; }
    // Pixels a pointer must move after its press before a drag begins.
    int pixelDragThreshold() const noexcept { return pixelDragThreshold_; }
    void setPixelDragThreshold(int pixels) noexcept { pixelDragThreshold_ = pixels; }
    BaseInputModule* currentInputModule() const noexcept;
    bool alreadySelecting() const noexcept { return selecting_; }
    bool isFocused() const;

    // Deselects the current object and selects `selected` (null clears the selection).
    void setSelectedGameObject(GameObject* selected, const std::shared_ptr<BaseEventData>& pointer = nullptr);
    // Every hit under the pointer, best first.
    void raycastAll(const std::shared_ptr<PointerEventData>& eventData, std::vector<RaycastResult>& results);
    // True when the pointer (-1: the mouse) is over an object that ray casts found.
    bool isPointerOverGameObject(int pointerId = -1) const;
    // Collects the input modules on this scene object (they call it when enabled or disabled).
    void updateModules();

    // The order of hits: higher ray-caster priority, then higher sorting order, then greater
    // depth, then nearer, then earlier.
    static bool raycastComparer(const RaycastResult& a, const RaycastResult& b);

protected:
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void changeEventModule();

    std::vector<Ref<BaseInputModule>> modules_;
    Ref<BaseInputModule> currentModule_;
    Ref<GameObject> firstSelected_;
    Ref<GameObject> selected_;
    bool sendNavigationEvents_ = true;
    int pixelDragThreshold_ = 10;
    bool selecting_ = false;
    bool firstSelectionApplied_ = false;
};

}  // namespace qelt
