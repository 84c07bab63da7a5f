#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

// An operation that is not valid in the object's current state (a second singleton, for one).
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

namespace singleton_detail {
// The type's name as scripts know it (registered namespace included), else its engine name.
template <class T>
std::string fullTypeName() {
    const ClassInfo* info = Registry::instance().find(typeid(T));
    return std::string(info && info->isRegistered() ? info->fullName() : T::StaticTypeName);
}
}  // namespace singleton_detail

// Base of a component of which one instance per concrete type T is registered, when it awakes.
// A subclass that overrides awake or onDestroy calls the base step first.
template <class T>
class SingletonBehaviour : public Behaviour {
public:
    // The registered instance, or empty.
    static inline Ref<T> uniqueInstance;

    static T* Instance() { return uniqueInstance.get(); }
    static bool Exists() { return exists_; }
    // Registered, its scene object still there, and active in the hierarchy.
    static bool Active() {
        T* instance = Instance();
        if (!exists_ || !instance || instance->isBeingDestroyed()) return false;
        GameObject* go = instance->gameObject();
        return go && !go->isDestroyed() && go->activeInHierarchy();
    }

    // The instance's transform, fetched again when the cached one has been destroyed.
    Transform* CachedTransform() {
        if (!_t) _t = Ref<Transform>(transform());
        return _t.get();
    }

    // The component U of the descendant at the slash-separated path, or null.
    template <class U>
    U* GetComponent(std::string_view path) {
        Transform* found = CachedTransform()->find(path);
        return found ? found->template getComponent<U>() : nullptr;
    }

    // The component U of the instance's own scene object, added first when there is none.
    template <class U>
    U* AddComponent() {
        if (U* existing = getComponent<U>()) return existing;
        return gameObject()->template addComponent<U>();
    }

    void DestroyImmediate() {
        unregister();
        destroyImmediate(this);
    }

protected:
    SingletonBehaviour() = default;

    void awake() override { registerInstance(); }
    void onDestroy() override { unregister(); }

    bool isRegisteredInstance() const { return uniqueInstance.get() == static_cast<const T*>(this); }

private:
    void registerInstance() {
        T* self = static_cast<T*>(this);
        T* registered = uniqueInstance.get();
        if (!registered) {
            uniqueInstance = Ref<T>(self);
            exists_ = true;
        } else if (registered != self) {
            throw InvalidOperationError("Cannot have two instances of a SingletonBehaviour : " +
                                        singleton_detail::fullTypeName<T>() + ".");
        }
    }
    void unregister() {
        if (uniqueInstance.getEvenIfDestroyed() != static_cast<T*>(this)) return;
        exists_ = false;
        uniqueInstance.reset();
    }

    static inline bool exists_ = false;
    Ref<Transform> _t;
};

// The script-visible members of a SingletonBehaviour, for the registration block of T.
template <class T>
void reflectSingletonBehaviour(ClassBuilder<T>& cls) {
    cls.staticProperty("Instance", [] { return T::Instance(); });
    cls.staticProperty("Exists", [] { return T::Exists(); });
    cls.staticProperty("Active", [] { return T::Active(); });
    cls.property("CachedTransform", [](T& self) { return self.CachedTransform(); });
    cls.method("DestroyImmediate", [](T& self) { self.DestroyImmediate(); });
}

}  // namespace qelt
