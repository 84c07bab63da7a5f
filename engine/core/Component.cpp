/*
 * Forwards per-component calls to the owning scene object, takes a component apart when it is
 * destroyed, and finds or creates components by registered class name. The forwarding calls go
 * through gameObject(), whose liveness check makes them fail on a destroyed component.
 * destroyObject runs the behaviour teardown first, then unlinks the component from its owner's
 * list, and only then frees or retires it. The by-name functions resolve the name in the
 * reflection registry and also back the lookup methods registered at the end.
 */
#include "engine/core/Component.h"

#include <stdexcept>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace qelt {

GameObject* Component::gameObject() const {
    checkAlive();
    return gameObject_;
}

Transform* Component::transform() const {
    return gameObject()->transform();
}

const std::string& Component::name() const {
    return gameObject()->name();
}

void Component::setName(std::string name) {
    gameObject()->setName(std::move(name));
}

const std::string& Component::tag() const {
    return gameObject()->tag();
}

bool Component::compareTag(std::string_view tag) const {
    return gameObject()->compareTag(tag);
}

bool Component::sendMessage(std::string_view methodName, std::string_view text) const {
    return gameObject()->sendMessage(methodName, text);
}

void Component::destroyObject(bool immediate) {
    if (beingDestroyed_ || isDestroyed() || !gameObject_) return;
    GameObject* owner = gameObject_;
    // A transform may go only together with its scene object, so the request is logged and dropped
    // unless the owner is already being destroyed.
    if (owner->transform_ == this && !owner->beingDestroyed_) {
        owner->engine().console().error(
            "Can't destroy Transform component of '" + owner->name() +
            "'. If you want to destroy the game object, please call 'Destroy' on the game object instead. "
            "Destroying the transform component is not allowed.");
        return;
    }
    // Set before teardown, so an onDisable or onDestroy that destroys this component again returns
    // at the first check instead of running the teardown twice.
    beingDestroyed_ = true;
    // Teardown runs while the component is still in its owner's list and not yet marked destroyed,
    // so the callbacks can still reach gameObject().
    if (auto* behaviour = dynamic_cast<Behaviour*>(this)) {
        behaviour->teardownDisable();
        behaviour->teardownDestroy();
    }
    // Moving the owning pointer out before erasing its slot keeps this object alive for the rest
    // of the function.
    std::unique_ptr<Component> self;
    auto& list = owner->components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == this) {
            self = std::move(*it);
            list.erase(it);
            break;
        }
    }
    markDestroyed();
    if (!self) return;
    if (immediate) {
        // This frees the object itself, so no member may be touched afterwards. The other branch
        // passes ownership to the engine instead.
        self.reset();
    } else {
        owner->engine().retire(std::move(self));
    }
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {
// Components found by registered class name (subclasses included), for callers that only know names.
bool isA(Component& c, const ClassInfo* wanted) {
    const ClassInfo* info = Registry::instance().classOf(c);
    return info && info->derivesFrom(wanted);
}
}  // namespace

Component* findComponentByType(const GameObject& go, std::string_view typeName) {
    const ClassInfo* wanted = Registry::instance().find(typeName);
    if (!wanted) return nullptr;
    return go.findComponent([wanted](Component& c) { return isA(c, wanted); });
}

std::vector<Component*> findComponentsByType(const GameObject& go, std::string_view typeName, bool inChildren,
                                             bool includeInactive) {
    std::vector<Component*> out;
    const ClassInfo* wanted = Registry::instance().find(typeName);
    if (!wanted) return out;
    std::vector<Component*> all =
        inChildren ? go.getComponentsInChildren<Component>(includeInactive) : go.getComponents<Component>();
    for (Component* c : all)
        if (isA(*c, wanted)) out.push_back(c);
    return out;
}

Component* addComponentByType(GameObject& go, std::string_view typeName) {
    const ClassInfo* info = Registry::instance().find(typeName);
    // A known class without a factory is refused like an unknown name.
    if (!info || !info->componentFactory()) {
        throw std::invalid_argument("no component class named '" + std::string(typeName) + "'");
    }
    return go.addComponent(info->componentFactory()());
}

QELT_REFLECT(Component) {
    cls.base<Object>();
    cls.property("gameObject", &Component::gameObject);
    cls.property("transform", &Component::transform);
    cls.property(
        "tag", [](const Component& c) { return c.tag(); },
        [](Component& c, std::string tag) { c.gameObject()->setTag(std::move(tag)); });
    cls.method("CompareTag", &Component::compareTag);
    cls.method("SendMessage", &Component::sendMessage);
    cls.method("GetComponent", [](const Component& c, std::string_view type) {
        return findComponentByType(*c.gameObject(), type);
    });
    cls.method("GetComponents", [](const Component& c, std::string_view type) {
        return findComponentsByType(*c.gameObject(), type, false, false);
    });
    cls.method("GetComponentInChildren", [](const Component& c, std::string_view type) {
        // Gathers the full list of matches and keeps the first, or null when there is none.
        auto found = findComponentsByType(*c.gameObject(), type, true, false);
        return found.empty() ? nullptr : found.front();
    });
    cls.method("GetComponentsInChildren",
               [](const Component& c, std::string_view type, bool includeInactive) {
                   return findComponentsByType(*c.gameObject(), type, true, includeInactive);
               });
}

}  // namespace qelt
