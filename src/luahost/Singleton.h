#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "src/luahost/SingletonBehaviour.h"

namespace qelt {

namespace singleton_detail {
// True once the mini-game host has exited; no instance is created again until it is reset.
bool creationStopped();
}  // namespace singleton_detail

// Base of a component that makes its own scene object on first access and keeps it across scene loads.
template <class T>
class Singleton : public Behaviour {
public:
    static inline Ref<T> _instance;

    // The instance, created when there is none (or it was destroyed) while creation is allowed; else null.
    static T* instance() {
        if (!_instance && !singleton_detail::creationStopped()) {
            GameObject* go = GameObject::create(singleton_detail::fullTypeName<T>());
            _instance = Ref<T>(go->addComponent<T>());
            dontDestroyOnLoad(go);
        }
        return _instance.get();
    }

protected:
    Singleton() = default;
};

}  // namespace qelt
