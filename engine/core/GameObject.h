#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SiblingList.h"

namespace qelt {

class Behaviour;
class Engine;
class Scene;
class SceneManager;
class Transform;
class RectTransform;

// A scene object: name, active flag, layer, tag, a Transform (always its first component) and
// further components. A scene owns its root objects; an object owns its children (in sibling
// order) and its components.
class GameObject final : public Object {
    QELT_OBJECT(GameObject)
public:
    // A new root object in the active scene of the current engine.
    static GameObject* create(std::string name = "New Game Object");
    // A new object under `parent` (a root of the active scene when parent is null).
    static GameObject* create(std::string name, Transform* parent);
    // The same with a RectTransform in place of the Transform.
    static GameObject* createWithRectTransform(std::string name = "New Game Object",
                                               Transform* parent = nullptr);

    ~GameObject() override;

    // The first active object with that name in the loaded scenes; a name with '/' is a path
    // from a root ("/Canvas/Panel" or "Canvas/Panel").
    static GameObject* find(std::string_view nameOrPath);
    static GameObject* findWithTag(std::string_view tag);
    static std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag);

    Transform* transform() const;
    Scene* scene() const;
    Engine& engine() const { return *engine_; }

    bool activeSelf() const noexcept { return activeSelf_; }
    bool activeInHierarchy() const noexcept { return activeInHierarchy_; }
    void setActive(bool active);

    int layer() const noexcept { return layer_; }
    void setLayer(int layer);
    const std::string& tag() const;
    void setTag(std::string tag);
    bool compareTag(std::string_view tag) const { return this->tag() == tag; }

    // ---- components ----
    template <class T, class... Args>
    T* addComponent(Args&&... args);
    // Attaches an already constructed component (used by loaders that create by type name).
    Component* addComponent(std::unique_ptr<Component> component);

    template <class T>
    T* getComponent() const;
    template <class T>
    bool tryGetComponent(T*& out) const {
        out = getComponent<T>();
        return out != nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const;
    template <class T>
    void getComponents(std::vector<T*>& out) const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInParent(bool includeInactive = false) const;

    // Live components in order (the Transform first).
    std::size_t componentCount() const noexcept { return components_.size(); }
    Component* componentAt(std::size_t index) const { return components_.at(index).get(); }
    // The first live component for which `match` returns true.
    Component* findComponent(const std::function<bool(Component&)>& match) const;

    // ---- messages ----
    // Calls `methodName(text)` on each behaviour of this object whose class has such a method
    // (through the reflection registry). Returns false, logging an error, when none has it.
    bool sendMessage(std::string_view methodName, std::string_view text);

    // ---- visibility, raised by the renderer ----
    void notifyBecameVisible();
    void notifyBecameInvisible();
    void notifyWillRenderObject(Component* camera);

    // ---- hierarchy (Transform offers the usual view of it) ----
    GameObject* parent() const noexcept { return parent_; }
    std::size_t childCount() const noexcept { return children_.size(); }
    GameObject* childAt(std::size_t index) const { return children_.at(index); }

    // Marks this object to survive single-mode scene loads (moves its root to the
    // "DontDestroyOnLoad" scene).
    void dontDestroyOnLoad();

private:
    friend class Component;
    friend class Behaviour;
    friend class Transform;
    friend class RectTransform;
    friend class Scene;
    friend class SceneManager;
    friend class FrameLoop;
    friend class Engine;
    friend class SiblingList;

    GameObject(Engine& engine, std::string name, bool rectTransform);
    static GameObject* createIn(Engine& engine, Scene* scene, std::string name, Transform* parent, bool rect);

    void destroyObject(bool immediate) override;
    // False when the component was refused (and freed).
    // Adds what the registrations of `added`'s class (and its bases) require and the object lacks.
    void addRequiredComponents(const Component& added);
    bool attachComponent(std::unique_ptr<Component> component);
    void requireAlive() const;

    // Hierarchy plumbing: the unique_ptr moves between parents and scenes.
    std::unique_ptr<GameObject> detachFromOwner();
    void attachTo(GameObject* parent, Scene* scene, std::unique_ptr<GameObject> self, std::size_t index);
    void setSceneRecursive(Scene* scene);
    SiblingList& ownerList() const;

    // Recomputes activeInHierarchy below (and including) this object and runs the
    // enable/disable steps that follow from it.
    void refreshActivation();
    void collectBehaviours(std::vector<Ref<Behaviour>>& out) const;
    void markDestroyedRecursive();
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    Engine* engine_;
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    SiblingList children_;
    // Where this object sits in its owner's SiblingList.
    std::size_t siblingSlot_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
    Transform* transform_ = nullptr;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool beingDestroyed_ = false;
};

// ---- template members -----------------------------------------------------------------------

template <class T, class... Args>
T* GameObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "addComponent<T>: T must be a Component");
    requireAlive();
    auto component = std::unique_ptr<T>(new T(std::forward<Args>(args)...));
    T* raw = component.get();
    return attachComponent(std::move(component)) ? raw : nullptr;
}

template <class T>
T* GameObject::getComponent() const {
    requireAlive();
    for (const auto& c : components_) {
        if (c->isDestroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
void GameObject::getComponents(std::vector<T*>& out) const {
    requireAlive();
    for (const auto& c : components_) {
        if (c->isDestroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    getComponents(out);
    return out;
}

template <class T>
void GameObject::collectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (isDestroyed() || (!includeInactive && !activeInHierarchy_)) return;
    for (const auto& c : components_) {
        if (c->isDestroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (const auto& child : children_) {
        child->collectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    requireAlive();
    std::vector<T*> found;
    collectInChildren(found, includeInactive, true);
    return found.empty() ? nullptr : found.front();
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    requireAlive();
    std::vector<T*> found;
    collectInChildren(found, includeInactive, false);
    return found;
}

template <class T>
T* GameObject::getComponentInParent(bool includeInactive) const {
    requireAlive();
    for (const GameObject* go = this; go; go = go->parent_) {
        if (!includeInactive && !go->activeInHierarchy_) continue;
        for (const auto& c : go->components_) {
            if (c->isDestroyed()) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInParent(bool includeInactive) const {
    requireAlive();
    std::vector<T*> found;
    for (const GameObject* go = this; go; go = go->parent_) {
        if (!includeInactive && !go->activeInHierarchy_) continue;
        for (const auto& c : go->components_) {
            if (c->isDestroyed()) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        }
    }
    return found;
}

template <class T>
T* Component::getComponent() const {
    return gameObject()->template getComponent<T>();
}
template <class T>
std::vector<T*> Component::getComponents() const {
    return gameObject()->template getComponents<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return gameObject()->template getComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::getComponentsInChildren(bool includeInactive) const {
    return gameObject()->template getComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent(bool includeInactive) const {
    return gameObject()->template getComponentInParent<T>(includeInactive);
}

}  // namespace qelt
