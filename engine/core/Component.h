#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace qelt {

class GameObject;
class Transform;

// Base of everything attached to a scene object. Components are created only through
// GameObject::addComponent and owned by their scene object.
class Component : public Object {
    QELT_OBJECT(Component)
public:
    // The owning scene object; throws DestroyedObjectError once this component is destroyed.
    GameObject* gameObject() const;
    Transform* transform() const;

    const std::string& name() const override;
    void setName(std::string name) override;
    const std::string& tag() const;
    bool compareTag(std::string_view tag) const;

    // Shortcuts to the same operations of the scene object (defined in GameObject.h).
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent(bool includeInactive = false) const;

    // Calls `methodName(text)` on every behaviour of this scene object that has such a method.
    bool sendMessage(std::string_view methodName, std::string_view text) const;

    // True while the component's teardown (onDisable/onDestroy) is running or done.
    bool isBeingDestroyed() const noexcept { return beingDestroyed_; }

protected:
    Component() = default;
    void destroyObject(bool immediate) override;

private:
    friend class GameObject;
    friend class Behaviour;
    friend class Transform;
    friend class RectTransform;

    GameObject* gameObject_ = nullptr;
    bool beingDestroyed_ = false;
};

// Components whose registered class (as the reflection registry knows it) is typeName or derives
// from it: how code that only knows class names (scripts, templates) finds components.
Component* findComponentByType(const GameObject& go, std::string_view typeName);
std::vector<Component*> findComponentsByType(const GameObject& go, std::string_view typeName, bool inChildren,
                                             bool includeInactive);
// Adds a new component of the registered class typeName (one templates may create); throws
// std::invalid_argument when there is no such class.
Component* addComponentByType(GameObject& go, std::string_view typeName);

}  // namespace qelt

#include "engine/core/GameObject.h"
