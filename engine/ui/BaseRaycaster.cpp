/*
 * Keeps one shared list of enabled ray casters: enabling appends to it, while disabling or
 * destruction removes from it.
 */
#include "engine/ui/BaseRaycaster.h"

#include <algorithm>

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {
std::vector<BaseRaycaster*>& enabledRaycasters() {
    static std::vector<BaseRaycaster*> list;
    return list;
}
}  // namespace

// Covers a ray caster destroyed while still listed; erasing one that is not listed does nothing.
BaseRaycaster::~BaseRaycaster() {
    std::erase(enabledRaycasters(), this);
}

const std::vector<BaseRaycaster*>& BaseRaycaster::raycasters() {
    return enabledRaycasters();
}

void BaseRaycaster::onEnable() {
    auto& list = enabledRaycasters();
    // A repeated enable must not list the caster twice, or it would be asked twice for hits.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void BaseRaycaster::onDisable() {
    std::erase(enabledRaycasters(), this);
}

QELT_REFLECT(BaseRaycaster) {
    cls.base<Behaviour>();
    cls.property("sortOrderPriority", &BaseRaycaster::sortOrderPriority);
    cls.property("renderOrderPriority", &BaseRaycaster::renderOrderPriority);
    cls.property("rootRaycaster", &BaseRaycaster::rootRaycaster);
}

}  // namespace qelt
