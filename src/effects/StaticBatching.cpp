/*
 * Combines the listed objects that still exist, once, in awake; later changes to the list have no
 * effect.
 */
#include "src/effects/StaticBatching.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/StaticBatchingUtility.h"

namespace qelt {

void StaticBatching::awake() {
    std::vector<GameObject*> objects;
    for (const Ref<GameObject>& ref : gos)
        if (GameObject* go = ref.get()) objects.push_back(go);
    // The utility is not called with an empty list.
    if (!objects.empty()) StaticBatchingUtility::combine(objects, gameObject());
}

QELT_REFLECT(StaticBatching) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("gos", &StaticBatching::gos);
}

}  // namespace qelt
