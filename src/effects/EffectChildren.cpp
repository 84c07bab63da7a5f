#include "src/effects/EffectChildren.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace qelt {

void EffectChildren::setActive(Transform* parent, bool active) {
    if (parent == nullptr) return;
    // A child's activation runs its handlers, which may reparent children: walk a snapshot.
    std::vector<GameObject*> children;
    children.reserve(parent->childCount());
    for (std::size_t i = 0; i < parent->childCount(); ++i)
        children.push_back(parent->getChild(i)->gameObject());
    for (GameObject* child : children)
        if (!child->isDestroyed()) child->setActive(active);
}

}  // namespace qelt
