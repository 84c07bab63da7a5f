#include "engine/core/Behaviour.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace qelt {

Behaviour::~Behaviour() {
    // Only a behaviour freed without teardown (its scene object freed at once) is still listed;
    // a retired one may outlive its scene object, which must then not be touched.
    if (!gameObject_ || (enabledSlot_ < 0 && !pendingStart_ && routineCount_ == 0)) return;
    Engine& engine = gameObject_->engine();
    if (enabledSlot_ >= 0 || pendingStart_) engine.frameLoop().removeEnabled(this);
    if (routineCount_ > 0) engine.frameLoop().routines().stopAll(this);
}

void Behaviour::setEnabled(bool enabled) {
    checkAlive();
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    syncLifecycle();
}

bool Behaviour::isActiveAndEnabled() const noexcept {
    return !isDestroyed() && enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Behaviour::syncLifecycle() {
    // Every change of enabled_ or of the scene object's activity comes through here.
    lifeline()->changed();
    if (isDestroyed() || isBeingDestroyed() || !gameObject_) return;
    GameObject* go = gameObject_;
    Engine& engine = go->engine();
    if (!go->activeInHierarchy()) {
        if (enabledDelivered_) {
            enabledDelivered_ = false;
            engine.frameLoop().removeEnabled(this);
            engine.guarded([this] { onDisable(); });
        }
        // Deactivating the scene object stops its routines, as disabling alone does not.
        if (routineCount_ > 0 && !isDestroyed()) engine.frameLoop().routines().stopAll(this);
        return;
    }
    if (!awoken_) {
        awoken_ = true;
        engine.guarded([this] { awake(); });
        // awake may have destroyed or deactivated this behaviour; the nested changes did their part.
        if (isDestroyed() || isBeingDestroyed() || !go->activeInHierarchy()) return;
    }
    if (enabled_ && !enabledDelivered_) {
        enabledDelivered_ = true;
        engine.frameLoop().addEnabled(this);
        engine.guarded([this] { onEnable(); });
    } else if (!enabled_ && enabledDelivered_) {
        enabledDelivered_ = false;
        engine.frameLoop().removeEnabled(this);
        engine.guarded([this] { onDisable(); });
    }
}

void Behaviour::teardownDisable() {
    Engine& engine = gameObject_->engine();
    if (enabledDelivered_) {
        enabledDelivered_ = false;
        engine.frameLoop().removeEnabled(this);
        engine.guarded([this] { onDisable(); });
    }
    if (routineCount_ > 0) engine.frameLoop().routines().stopAll(this);
}

void Behaviour::teardownDestroy() {
    Engine& engine = gameObject_->engine();
    if (enabledSlot_ >= 0 || pendingStart_) engine.frameLoop().removeEnabled(this);
    if (awoken_) engine.guarded([this] { onDestroy(); });
    if (routineCount_ > 0) engine.frameLoop().routines().stopAll(this);
}

Coroutine Behaviour::startCoroutine(Routine routine) {
    GameObject* go = gameObject();
    if (!go->activeInHierarchy()) {
        go->engine().console().error("Coroutine couldn't be started because the the game object '" +
                                     go->name() + "' is inactive!");
        return {};
    }
    return go->engine().frameLoop().routines().start(std::move(routine), this);
}

void Behaviour::stopCoroutine(const Coroutine& coroutine) {
    gameObject()->engine().frameLoop().routines().stop(coroutine);
}

void Behaviour::stopAllCoroutines() {
    GameObject* go = gameObject();
    if (routineCount_ > 0) go->engine().frameLoop().routines().stopAll(this);
}

void Behaviour::validate() {
    checkAlive();
    gameObject_->engine().guarded([this] { onValidate(); });
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Behaviour) {
    cls.base<Component>();
    cls.property("enabled", &Behaviour::enabled, &Behaviour::setEnabled);
    cls.property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);
    cls.method("StopAllCoroutines", &Behaviour::stopAllCoroutines);
}

}  // namespace qelt
