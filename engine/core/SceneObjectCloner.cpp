/*
 * Copies a scene object tree by building fresh objects and carrying the settings over. copyTree
 * makes an inactive object, places it, adds a new component for each one whose class has a
 * factory, and recurses into the children, while copyMembers fills each new component from
 * registry data. Only the top copy gets the "(Clone)" suffix.
 */
#include "engine/core/SceneObjectCloner.h"

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

// The members a component class declares below the engine's own bases: the settings a template
// gives it. Members of Object, Component and Behaviour describe the object, not the component.
bool isSettingsClass(const ClassInfo* info) {
    return info != &classInfo<Object>() && info != &classInfo<Component>() && info != &classInfo<Behaviour>();
}

void copyMembers(const ClassInfo* info, Component& from, Component& to) {
    void* source = ClassInfo::self(&from);
    void* target = ClassInfo::self(&to);
    // Walks from the component's class up to the first engine base: for Tank : Vehicle : Behaviour
    // it copies Tank's members, then Vehicle's, and stops at Behaviour.
    for (const ClassInfo* c = info; c && isSettingsClass(c); c = c->base()) {
        for (const auto& field : c->fields()) {
            if (field->isStatic() || field->isReadOnly()) continue;
            field->type()->copy(field->address(target), field->address(source));
        }
        for (const auto& property : c->properties()) {
            // Properties follow the fields of the same class, so their setters run with those
            // fields already copied.
            if (property->isStatic() || !property->canRead() || !property->canWrite()) continue;
            property->set(target, property->get(source));
        }
    }
}

void copyPlacement(const Transform& from, Transform& to) {
    to.setLocalPosition(from.localPosition());
    to.setLocalRotation(from.localRotation());
    to.setLocalScale(from.localScale());
    auto* rectFrom = dynamic_cast<const RectTransform*>(&from);
    auto* rectTo = dynamic_cast<RectTransform*>(&to);
    if (rectFrom && rectTo) {
        rectTo->setAnchorMin(rectFrom->anchorMin());
        rectTo->setAnchorMax(rectFrom->anchorMax());
        rectTo->setPivot(rectFrom->pivot());
        rectTo->setSizeDelta(rectFrom->sizeDelta());
        // Set last, because it is measured from the anchors and pivot assigned above.
        rectTo->setAnchoredPosition3D(rectFrom->anchoredPosition3D());
    }
}

GameObject* copyTree(const GameObject& original, Transform* parent, std::string name) {
    const bool rect = dynamic_cast<const RectTransform*>(original.transform()) != nullptr;
    GameObject* copy = rect ? GameObject::createWithRectTransform(std::move(name), parent)
                            : GameObject::create(std::move(name), parent);
    copy->setActive(false);
    copy->setLayer(original.layer());
    copy->setTag(original.tag());
    copyPlacement(*original.transform(), *copy->transform());
    // Starts at 1 because the copy came with its own transform, already placed by copyPlacement.
    for (std::size_t i = 1; i < original.componentCount(); ++i) {
        Component* component = original.componentAt(i);
        if (component->isDestroyed()) continue;
        const ClassInfo* info = Registry::instance().classOf(*component);
        // A component whose class is unregistered or has no factory is left out without a message.
        if (!info || !info->componentFactory()) continue;
        Component* added = copy->addComponent(info->componentFactory()());
        if (added) copyMembers(info, *component, *added);
    }
    for (std::size_t i = 0; i < original.childCount(); ++i) {
        const GameObject* child = original.childAt(i);
        if (!child->isDestroyed()) copyTree(*child, copy->transform(), child->name());
    }
    // Child copies reach this line while their parent copy is still inactive, so nothing wakes
    // before the outermost object is switched on with its whole subtree complete.
    copy->setActive(original.activeSelf());
    return copy;
}

}  // namespace

GameObject* SceneObjectCloner::clone(const GameObject& original, Transform* parent) {
    original.checkAlive();
    return copyTree(original, parent, original.name() + "(Clone)");
}

}  // namespace qelt
