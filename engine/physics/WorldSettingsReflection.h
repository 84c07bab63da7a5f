#pragma once

#include <utility>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// The members the scripts' Physics and Physics2D share: the layer constants of Facade and the
// settings of the current World (gravity, trigger queries, transform syncing, the layer matrix).
template <class World, class Facade>
void reflectWorldSettings(ClassBuilder<Facade>& cls) {
    using Gravity = decltype(std::declval<World&>().gravity());
    cls.constant("IgnoreRaycastLayer", Facade::IgnoreRaycastLayer);
    cls.constant("DefaultRaycastLayers", Facade::DefaultRaycastLayers);
    cls.constant("AllLayers", Facade::AllLayers);
    cls.staticProperty(
        "gravity", [] { return World::current().gravity(); },
        [](const Gravity& g) { World::current().setGravity(g); });
    cls.staticProperty(
        "queriesHitTriggers", [] { return World::current().queriesHitTriggers; },
        [](bool on) { World::current().queriesHitTriggers = on; });
    cls.staticProperty(
        "autoSyncTransforms", [] { return World::current().autoSyncTransforms; },
        [](bool on) { World::current().autoSyncTransforms = on; });
    cls.staticMethod("SyncTransforms", [] { World::current().syncTransforms(); });
    cls.staticMethod(
        "IgnoreLayerCollision",
        [](int a, int b, bool ignore) { World::current().ignoreLayerCollision(a, b, ignore); },
        defaults(true));
    cls.staticMethod("GetIgnoreLayerCollision",
                     [](int a, int b) { return World::current().getIgnoreLayerCollision(a, b); });
}

}  // namespace qelt
