/*
 * Supplies the helpers of event dispatch: which components may receive events, which objects an
 * event can climb through, and where handler errors go.
 */
#include "engine/ui/ExecuteEvents.h"

#include "engine/core/Engine.h"

namespace qelt {

bool ExecuteEvents::usable(Component* component) {
    if (!component || component->isDestroyed()) return false;
    // Only a Behaviour has an enabled state; other components are usable until destroyed.
    if (auto* b = dynamic_cast<Behaviour*>(component)) return b->isActiveAndEnabled();
    return true;
}

void ExecuteEvents::getEventChain(GameObject* root, std::vector<GameObject*>& chain) {
    chain.clear();
    // Runs from the given object upwards, itself first, and stops at the first destroyed ancestor.
    for (GameObject* go = root; go && !go->isDestroyed(); go = go->parent()) chain.push_back(go);
}

void ExecuteEvents::logHandlerError(std::exception_ptr error) {
    if (Engine* engine = Engine::currentOrNull()) engine->logException(error);
}

}  // namespace qelt
