/*
 * Combines the settings of the canvas groups at and above an object. Both static queries pass a
 * visitor to walkGroups: groupAlpha multiplies through the whole walk, while allowsInteraction
 * ends it at the first group that forbids. Results are computed on each call and not cached.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Graphic.h"

namespace qelt {

namespace {
// Calls visit(group) for each enabled group from `go` upwards until one ignores its parents or
// visit returns false.
template <class Visit>
void walkGroups(const GameObject* go, Visit visit) {
    for (; go; go = go->parent()) {
        bool stop = false;
        for (std::size_t i = 0; i < go->componentCount(); ++i) {
            auto* g = dynamic_cast<CanvasGroup*>(go->componentAt(i));
            if (!g || g->isDestroyed() || !g->isActiveAndEnabled()) continue;
            if (!visit(*g)) return;
            // Only noted here, so that other groups on the same object still count before the walk
            // ends.
            if (g->ignoreParentGroups()) stop = true;
        }
        if (stop) return;
    }
}
}  // namespace

void CanvasGroup::setAlpha(float value) {
    alpha_ = std::clamp(value, 0.0f, 1.0f);
    // The alpha is multiplied into the colours of the elements below, so their vertices must be
    // rebuilt to show the change.
    for (Graphic* g : gameObject()->getComponentsInChildren<Graphic>()) g->setVerticesDirty();
}

bool CanvasGroup::isRaycastLocationValid(const Vector2&) const {
    return blocksRaycasts_;
}

float CanvasGroup::groupAlpha(const GameObject* go) {
    float a = 1.0f;
    walkGroups(go, [&a](const CanvasGroup& g) {
        // Nested groups of 0.5 and 0.5 give 0.25; with no group the result stays 1.
        a *= g.alpha();
        return true;
    });
    return a;
}

bool CanvasGroup::allowsInteraction(const GameObject* go) {
    bool allowed = true;
    walkGroups(go, [&allowed](const CanvasGroup& g) {
        if (!g.interactable()) allowed = false;
        return allowed;
    });
    return allowed;
}

QELT_REFLECT(CanvasGroup) {
    cls.base<Behaviour>();
    cls.component();
    cls.property("alpha", &CanvasGroup::alpha, &CanvasGroup::setAlpha);
    cls.property("interactable", &CanvasGroup::interactable, &CanvasGroup::setInteractable);
    cls.property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::setBlocksRaycasts);
    cls.property("ignoreParentGroups", &CanvasGroup::ignoreParentGroups, &CanvasGroup::setIgnoreParentGroups);
    cls.method("IsRaycastLocationValid",
               [](const CanvasGroup& g, const Vector2& p) { return g.isRaycastLocationValid(p); });
}

}  // namespace qelt
