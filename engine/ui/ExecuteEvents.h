#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventInterfaces.h"

namespace qelt {

// Sends an event to the handlers of a scene object (components that implement the handler
// interface and are enabled). A handler that throws is logged and the others still run.
class ExecuteEvents {
public:
    // True when the object had at least one handler.
    template <class Handler>
    static bool execute(GameObject* target, const std::shared_ptr<BaseEventData>& data);
    // Sends the event to the first object, from root upwards, that handles it; returns that object.
    template <class Handler>
    static GameObject* executeHierarchy(GameObject* root, const std::shared_ptr<BaseEventData>& data);
    // The first object, from root upwards, that would handle the event.
    template <class Handler>
    static GameObject* getEventHandler(GameObject* root);
    template <class Handler>
    static bool canHandleEvent(GameObject* go);

    // The object and its parents, nearest first.
    static void getEventChain(GameObject* root, std::vector<GameObject*>& chain);

private:
    static bool usable(Component* component);
    static void logHandlerError(std::exception_ptr error);
};

template <class Handler>
bool ExecuteEvents::canHandleEvent(GameObject* go) {
    if (!go || go->isDestroyed()) return false;
    for (std::size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->componentAt(i);
        if (dynamic_cast<Handler*>(c) && usable(c)) return true;
    }
    return false;
}

template <class Handler>
bool ExecuteEvents::execute(GameObject* target, const std::shared_ptr<BaseEventData>& data) {
    if (!target || target->isDestroyed()) return false;
    struct Found {
        Ref<Component> component;
        Handler* handler;
    };
    std::vector<Found> found;
    for (std::size_t i = 0; i < target->componentCount(); ++i) {
        Component* c = target->componentAt(i);
        if (auto* h = dynamic_cast<Handler*>(c); h && usable(c)) found.push_back(Found{Ref<Component>(c), h});
    }
    for (const Found& f : found) {
        // A handler may destroy the others (or itself) while the event runs.
        if (!f.component) continue;
        try {
            Handler::dispatch(*f.handler, data);
        } catch (...) {
            logHandlerError(std::current_exception());
        }
    }
    return !found.empty();
}

template <class Handler>
GameObject* ExecuteEvents::executeHierarchy(GameObject* root, const std::shared_ptr<BaseEventData>& data) {
    std::vector<GameObject*> chain;
    getEventChain(root, chain);
    std::vector<Ref<GameObject>> refs(chain.begin(), chain.end());
    for (const Ref<GameObject>& go : refs) {
        if (GameObject* live = go.get(); live && execute<Handler>(live, data)) return live;
    }
    return nullptr;
}

template <class Handler>
GameObject* ExecuteEvents::getEventHandler(GameObject* root) {
    for (GameObject* go = root; go && !go->isDestroyed(); go = go->parent())
        if (canHandleEvent<Handler>(go)) return go;
    return nullptr;
}

}  // namespace qelt
