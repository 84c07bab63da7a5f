/*
 * Lets event handlers reach the event system an event came from and, through it, the current input
 * module and the selection. Nothing is cached: each getter asks the event system anew, so the
 * answers can change during an event's life.
 */
#include "engine/ui/BaseEventData.h"

#include "engine/core/reflect/Registry.h"
#include "engine/ui/BaseInputModule.h"
#include "engine/ui/EventSystem.h"

namespace qelt {

BaseEventData::BaseEventData(EventSystem* eventSystem) : eventSystem_(eventSystem) {}

EventSystem* BaseEventData::eventSystem() const noexcept {
    return eventSystem_.get();
}

BaseInputModule* BaseEventData::currentInputModule() const {
    EventSystem* es = eventSystem_.get();
    return es ? es->currentInputModule() : nullptr;
}

GameObject* BaseEventData::selectedObject() const {
    EventSystem* es = eventSystem_.get();
    return es ? es->currentSelectedGameObject() : nullptr;
}

// Changes the selection of the event system itself, not of this record alone; without an event
// system it does nothing.
void BaseEventData::setSelectedObject(GameObject* selected) {
    if (EventSystem* es = eventSystem_.get()) es->setSelectedGameObject(selected);
}

QELT_REFLECT(BaseEventData) {
    cls.property("used", &BaseEventData::used);
    cls.method("Use", &BaseEventData::use);
    cls.method("Reset", &BaseEventData::reset);
    cls.property("currentInputModule", &BaseEventData::currentInputModule);
    cls.property("selectedObject", &BaseEventData::selectedObject, &BaseEventData::setSelectedObject);
}

}  // namespace qelt
