#pragma once

#include "engine/core/Object.h"

namespace qelt {

class BaseInputModule;
class EventSystem;
class GameObject;

// The record every interface event carries: the event system it came from and whether a
// handler has used it up.
class BaseEventData {
public:
    explicit BaseEventData(EventSystem* eventSystem = nullptr);
    virtual ~BaseEventData() = default;

    bool used() const noexcept { return used_; }
    void use() noexcept { used_ = true; }
    void reset() noexcept { used_ = false; }

    EventSystem* eventSystem() const noexcept;
    BaseInputModule* currentInputModule() const;
    // The event system's selected object.
    GameObject* selectedObject() const;
    void setSelectedObject(GameObject* selected);

private:
    Ref<EventSystem> eventSystem_;
    bool used_ = false;
};

}  // namespace qelt
