/*
 * Gives every engine object an id and a shared lifeline record that can outlive it, and routes
 * destruction through that record. The destroy functions drop null and already destroyed objects,
 * then call the virtual destroyObject, whose base form only marks the lifeline. The destructor
 * later clears the pointer, so weak references read null in both stages. Name access checks the
 * lifeline first and throws once the object is marked.
 */
#include "engine/core/Object.h"

#include <atomic>

#include "engine/core/Engine.h"

namespace qelt {

namespace {
// Relaxed order is enough because only the uniqueness of the counter value matters.
std::atomic<Object::InstanceId> nextInstanceId{1};
}

DestroyedObjectError::DestroyedObjectError(std::string_view typeName)
    : std::logic_error("The object of type '" + std::string(typeName) +
                       "' has been destroyed but you are still trying to access it.") {}

Object::Object(std::string name)
    : id_(nextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      name_(std::move(name)),
      lifeline_(std::make_shared<ObjectLifeline>()) {
    lifeline_->object = this;
}

Object::~Object() {
    // Set here as well because an object can be freed without having gone through destroy().
    lifeline_->destroyed = true;
    lifeline_->object = nullptr;
    lifeline_->changed();
}

const std::string& Object::name() const {
    checkAlive();
    return name_;
}

void Object::setName(std::string name) {
    checkAlive();
    name_ = std::move(name);
}

void Object::checkAlive() const {
    if (lifeline_->destroyed) throw DestroyedObjectError(typeName());
}

}  // namespace qelt

namespace qelt {

void Object::destroyObject(bool immediate) {
    (void)immediate;
    markDestroyed();
}

void destroy(Object* object, double delaySeconds) {
    if (!object || object->isDestroyed()) return;
    if (delaySeconds > 0.0) {
        // The object is not marked yet, so it stays usable until the delay has passed.
        Engine::current().frameLoop().destroyAfter(object, delaySeconds);
        return;
    }
    object->destroyObject(false);
}

void destroyImmediate(Object* object) {
    if (!object || object->isDestroyed()) return;
    object->destroyObject(true);
}

}  // namespace qelt

#include "engine/core/SceneManager.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Object) {
    cls.property(
        "name", [](const Object& o) { return o.name(); },
        [](Object& o, std::string name) { o.setName(std::move(name)); });
    cls.method("GetInstanceID", &Object::instanceId);
    // Two overloads are registered because a lambda does not carry over the default delay of
    // destroy().
    cls.staticMethod("Destroy", [](Object* o) { destroy(o); });
    cls.staticMethod("Destroy", [](Object* o, double delay) { destroy(o, delay); });
    cls.staticMethod("DestroyImmediate", [](Object* o) { destroyImmediate(o); });
    cls.staticMethod("DontDestroyOnLoad", [](Object* o) { dontDestroyOnLoad(o); });
}

}  // namespace qelt
