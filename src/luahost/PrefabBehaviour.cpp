#include "src/luahost/PrefabBehaviour.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/MiniGameBehaviour.h"

namespace qelt {

void PrefabBehaviour::awake() {
    prefabGuid = gameObject()->instanceId();
    report("Awake");
}

void PrefabBehaviour::onEnable() {
    report("Enable");
}

void PrefabBehaviour::start() {
    report("Start");
}

void PrefabBehaviour::onDisable() {
    report("Disable");
}

void PrefabBehaviour::onDestroy() {
    report("Destroy");
}

void PrefabBehaviour::report(const char* state) {
    // While quitting, reaching for the host would make a new one in the middle of the teardown.
    if (CommonVar::IsQuitApp) return;
    MiniGameBehaviour* host = MiniGameBehaviour::instance();
    if (host) host->launchPrefabEvent(state, prefabGuid);
}

QELT_REFLECT(PrefabBehaviour) {
    cls.base<Behaviour>();
    cls.field("prefabGuid", &PrefabBehaviour::prefabGuid);
}

}  // namespace qelt
