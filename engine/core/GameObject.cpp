/*
 * Builds scene objects, links them into a tree of owners, and keeps their components, active state
 * and destruction in step with that tree. Each object is held by one unique_ptr, in its parent's
 * child list or its scene's root list, and detachFromOwner and attachTo move that pointer. Changes
 * that can affect activation end in refreshActivation, which settles the flags of the whole
 * subtree before a behaviour hears of it. Behaviours are called through collected Refs, because a
 * callback may destroy objects or change the lists being walked. The end of the code exposes the
 * class to the reflection registry by name.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/LayerMask.h"
#include "engine/core/MessageDispatch.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

// The new object has no owner, no scene and is inactive; createIn supplies all three before
// handing it out.
GameObject::GameObject(Engine& engine, std::string name, bool rectTransform)
    : Object(std::move(name)), engine_(&engine) {
    std::unique_ptr<Transform> t;
    if (rectTransform) {
        t = std::make_unique<RectTransform>();
    } else {
        t = std::make_unique<Transform>();
    }
    // The back pointer is set before the component enters the list. transform_ only observes;
    // components_ owns it, and its place at index 0 is what attachComponent relies on when it
    // swaps in a RectTransform.
    t->gameObject_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Children first, then components from last to first: the Transform goes last.
    children_.clear();
    while (!components_.empty()) components_.pop_back();
}

GameObject* GameObject::create(std::string name) {
    return create(std::move(name), nullptr);
}

GameObject* GameObject::create(std::string name, Transform* parent) {
    return createIn(Engine::current(), nullptr, std::move(name), parent, false);
}

GameObject* GameObject::createWithRectTransform(std::string name, Transform* parent) {
    return createIn(Engine::current(), nullptr, std::move(name), parent, true);
}

// Common end of the public create functions. With a parent, the object goes last among its
// children and takes the parent's scene, and the scene argument is ignored; without one it becomes
// the last root of the given scene, or of the active scene when that is null. The returned pointer
// does not own the object.
GameObject* GameObject::createIn(Engine& engine, Scene* scene, std::string name, Transform* parent,
                                 bool rect) {
    // Owned locally until attachTo takes it, so the throw below for a missing active scene frees
    // the half-made object.
    std::unique_ptr<GameObject> object(new GameObject(engine, std::move(name), rect));
    GameObject* raw = object.get();
    if (parent) {
        GameObject* p = parent->gameObject();
        raw->attachTo(p, p->scene_, std::move(object), p->children_.size());
        raw->transform_->parentChanged(false);
    } else {
        Scene* target = scene ? scene : engine.sceneManager().activeScene();
        if (!target) throw std::logic_error("There is no active scene to create a scene object in.");
        raw->attachTo(nullptr, target, std::move(object), target->roots_.size());
    }
    // Must follow attachTo: activeInHierarchy_ starts false and is worked out from the parent or
    // scene just set.
    raw->refreshActivation();
    return raw;
}

void GameObject::requireAlive() const {
    checkAlive();
}

Transform* GameObject::transform() const {
    checkAlive();
    return transform_;
}

Scene* GameObject::scene() const {
    checkAlive();
    return scene_;
}

void GameObject::setActive(bool active) {
    checkAlive();
    // Setting the same value again does nothing, so behaviours get no repeated lifecycle step.
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActivation();
}

void GameObject::setLayer(int layer) {
    checkAlive();
    // Masks are 32-bit: a layer outside 0..31 would match no mask, or the wrong bit.
    if (!LayerMask::IsLayer(layer)) {
        throw std::out_of_range("A scene object's layer must be in the range [0...31], got " +
                                std::to_string(layer));
    }
    layer_ = layer;
}

const std::string& GameObject::tag() const {
    checkAlive();
    return tag_;
}

void GameObject::setTag(std::string tag) {
    checkAlive();
    tag_ = std::move(tag);
}

void GameObject::dontDestroyOnLoad() {
    engine_->sceneManager().dontDestroyOnLoad(this);
}

// ---- components ---------------------------------------------------------------------------

Component* GameObject::addComponent(std::unique_ptr<Component> component) {
    requireAlive();
    if (!component) return nullptr;
    // Taken before the move, since a refused component is already freed when attachComponent
    // returns false, and the caller then gets null.
    Component* raw = component.get();
    return attachComponent(std::move(component)) ? raw : nullptr;
}

// Takes ownership in every case. Transforms are handled apart because an object has exactly one:
// the only one accepted is a RectTransform arriving while the current one is plain. Other
// components are appended, their requirements are added, and then a behaviour enters its lifecycle
// if the object is active.
bool GameObject::attachComponent(std::unique_ptr<Component> component) {
    if (auto* newTransform = dynamic_cast<Transform*>(component.get())) {
        const bool upgrade =
            dynamic_cast<RectTransform*>(newTransform) && !dynamic_cast<RectTransform*>(transform_);
        if (!upgrade) {
            engine_->console().error("Can't add component '" + std::string(component->typeName()) + "' to " +
                                     name() +
                                     " because such a component is already added to the game object!");
            // The refused component is freed as the parameter goes out of scope, so callers must
            // not use a pointer they kept to it.
            return false;
        }
        // A RectTransform takes the place of the plain Transform, keeping the placement.
        newTransform->gameObject_ = this;
        // Reads the old Transform, so it has to run before that one is replaced and retired.
        newTransform->copyPlacementFrom(*transform_);
        // Replaced in slot 0 rather than appended, which keeps the transform the first component.
        std::unique_ptr<Component> old = std::move(components_.front());
        components_.front() = std::move(component);
        transform_ = newTransform;
        old->beingDestroyed_ = true;
        old->markDestroyed();
        engine_->retire(std::move(old));
        transform_->parentChanged(true);
        return true;
    }
    component->gameObject_ = this;
    Component* raw = component.get();
    components_.push_back(std::move(component));
    // The new component is listed first, so requirements that name each other end; it starts
    // its lifecycle after what it requires has started.
    addRequiredComponents(*raw);
    // On an inactive object nothing runs now; refreshActivation syncs the behaviour when the
    // object becomes active.
    if (auto* behaviour = dynamic_cast<Behaviour*>(raw); behaviour && activeInHierarchy_) {
        behaviour->syncLifecycle();
    }
    return true;
}

// Walks from the added class up through its bases, so a requirement registered on a base also
// holds for derived classes. attachComponent calls this again for each component added here, so
// requirements of requirements are met too.
void GameObject::addRequiredComponents(const Component& added) {
    Registry& registry = Registry::instance();
    // A component of a derived class satisfies the requirement, and destroyed ones don't count.
    // The typeid is taken on a reference, so it yields the component's actual class and not
    // Component.
    const auto has = [&](const ClassInfo* wanted) {
        for (const auto& c : components_) {
            if (c->isDestroyed()) continue;
            const Component& component = *c;
            const ClassInfo* cls = registry.find(typeid(component));
            if (cls && cls->derivesFrom(wanted)) return true;
        }
        return false;
    };
    for (const ClassInfo* cls = registry.find(typeid(added)); cls; cls = cls->base()) {
        for (const ClassInfo* required : cls->requiredComponents()) {
            if (has(required)) continue;
            if (!required->componentFactory()) {
                engine_->console().error("Can't add component '" + std::string(required->name()) +
                                         "' required by '" + std::string(added.typeName()) + "' to " +
                                         name() + ": it cannot be created by name");
                continue;
            }
            // May replace instead of append: if RectTransform is required and the object has a
            // plain Transform, has() returns false and attachComponent upgrades the transform.
            attachComponent(required->componentFactory()());
        }
    }
}

// The predicate runs while components_ is being iterated, so it must not add components to this
// object.
Component* GameObject::findComponent(const std::function<bool(Component&)>& match) const {
    requireAlive();
    for (const auto& c : components_) {
        if (!c->isDestroyed() && match(*c)) return c.get();
    }
    return nullptr;
}

// ---- activation ---------------------------------------------------------------------------

void GameObject::refreshActivation() {
    // A root counts as having an active parent once it is in a scene; an object with neither
    // parent nor scene is inactive.
    const bool parentActive = parent_ ? parent_->activeInHierarchy_ : scene_ != nullptr;
    const bool now = activeSelf_ && parentActive && !beingDestroyed_;
    // If this object's result is unchanged, nothing below it changes either. For example,
    // setActive(false) on a child of an inactive parent changes activeSelf_, but
    // activeInHierarchy_ was already false, so no behaviour is called.
    if (now == activeInHierarchy_) return;
    // First pass: flags only, for the whole subtree, so that a callback in the second pass sees
    // the final state of every object in it.
    struct Flags {
        static void apply(GameObject& go, bool parentActive) {
            go.activeInHierarchy_ = go.activeSelf_ && parentActive && !go.beingDestroyed_;
            for (auto& child : go.children_) apply(*child, go.activeInHierarchy_);
        }
    };
    Flags::apply(*this, parentActive);
    std::vector<Ref<Behaviour>> behaviours;
    collectBehaviours(behaviours);
    // Earlier callbacks in this loop may have destroyed later behaviours; those Refs give null and
    // are skipped.
    for (auto& ref : behaviours) {
        if (Behaviour* b = ref.get()) b->syncLifecycle();
    }
}

// Parent before children, components in list order, without regard to active state. This is the
// order in which activation and teardown reach the behaviours.
void GameObject::collectBehaviours(std::vector<Ref<Behaviour>>& out) const {
    for (const auto& c : components_) {
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isDestroyed()) out.emplace_back(b);
    }
    for (const auto& child : children_) child->collectBehaviours(out);
}

// ---- hierarchy plumbing -------------------------------------------------------------------

SiblingList& GameObject::ownerList() const {
    if (parent_) return parent_->children_;
    if (!scene_) throw std::logic_error("scene object has no owner");
    return scene_->roots_;
}

// The caller becomes the owner, and dropping the result deletes the object. scene_ keeps its old
// value until attachTo sets a new one.
std::unique_ptr<GameObject> GameObject::detachFromOwner() {
    // Has to come before parent_ is cleared, because ownerList chooses the list by parent_.
    std::unique_ptr<GameObject> self = ownerList().remove(*this);
    parent_ = nullptr;
    return self;
}

// With a null parent the scene must not be null, as its root list is used. Activation is not
// recomputed here; createIn calls refreshActivation afterwards.
void GameObject::attachTo(GameObject* parent, Scene* scene, std::unique_ptr<GameObject> self,
                          std::size_t index) {
    parent_ = parent;
    auto& list = parent ? parent->children_ : scene->roots_;
    list.insert(index, std::move(self));
    setSceneRecursive(scene);
}

// Descendants each store their own scene pointer, so the whole subtree is updated when its top is
// attached.
void GameObject::setSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& child : children_) child->setSceneRecursive(scene);
}

// ---- destruction --------------------------------------------------------------------------

void GameObject::markDestroyedRecursive() {
    // Works on the lists as they are now, so it also reaches children and components that teardown
    // callbacks added after the behaviours were collected.
    for (auto& child : children_) child->markDestroyedRecursive();
    for (auto& c : components_) {
        c->beingDestroyed_ = true;
        c->markDestroyed();
    }
    markDestroyed();
}

// Runs in a fixed order: collect behaviours, flag the subtree, disable, destroy, unlink, mark as
// destroyed, then free or retire. The object stays linked to its parent and scene while the
// callbacks run, so they can still reach its surroundings.
void GameObject::destroyObject(bool immediate) {
    // A callback that destroys this object or one of its flagged descendants again returns here,
    // so teardown runs once.
    if (beingDestroyed_ || isDestroyed()) return;
    std::vector<Ref<Behaviour>> behaviours;
    collectBehaviours(behaviours);
    // Flagged before the first callback, so a setActive(true) made during teardown can't activate
    // the object: refreshActivation requires beingDestroyed_ to be false.
    struct Mark {
        static void apply(GameObject& go) {
            go.beingDestroyed_ = true;
            for (auto& child : go.children_) apply(*child);
        }
    };
    Mark::apply(*this);
    // Two passes, so every behaviour in the subtree is disabled before the first one gets its
    // destroy step.
    for (auto& ref : behaviours) {
        if (Behaviour* b = ref.getEvenIfDestroyed(); b && !b->isDestroyed()) b->teardownDisable();
    }
    for (auto& ref : behaviours) {
        if (Behaviour* b = ref.getEvenIfDestroyed(); b && !b->isDestroyed()) b->teardownDestroy();
    }
    // Saved because detachFromOwner clears parent_, and the parent is notified only after the
    // child has left its list.
    GameObject* oldParent = parent_;
    std::unique_ptr<GameObject> self = detachFromOwner();
    markDestroyedRecursive();
    if (oldParent && !oldParent->beingDestroyed_) oldParent->transform_->raiseChildrenChanged();
    if (immediate) {
        // Deletes this object, so no member may be touched after this line.
        self.reset();
    } else {
        engine_->retire(std::move(self));
    }
}

// ---- finding ------------------------------------------------------------------------------

namespace {

GameObject* findByName(GameObject& go, std::string_view name) {
    // An inactive object ends the search of its branch, since its descendants can't be active in
    // the hierarchy.
    if (!go.activeInHierarchy()) return nullptr;
    if (go.name() == name) return &go;
    for (std::size_t i = 0; i < go.childCount(); ++i) {
        if (GameObject* found = findByName(*go.childAt(i), name)) return found;
    }
    return nullptr;
}

// Depth first, parent before children. With firstOnly the search stops at the first match; without
// it, the children of a matching object are searched as well.
void findByTag(GameObject& go, std::string_view tag, std::vector<GameObject*>& out, bool firstOnly) {
    if (!go.activeInHierarchy() || (firstOnly && !out.empty())) return;
    if (go.tag() == tag) {
        out.push_back(&go);
        if (firstOnly) return;
    }
    for (std::size_t i = 0; i < go.childCount(); ++i) findByTag(*go.childAt(i), tag, out, firstOnly);
}

}  // namespace

// A plain name is searched through whole trees, while a path must begin at a root. Both go through
// the scenes in order and take the first active match.
GameObject* GameObject::find(std::string_view nameOrPath) {
    Engine& engine = Engine::current();
    const bool isPath = nameOrPath.find('/') != std::string_view::npos;
    std::string_view path = nameOrPath;
    if (isPath && path.front() == '/') path.remove_prefix(1);
    // "/Canvas/Panel" and "Canvas/Panel" both give root "Canvas" and rest "Panel". "/Canvas"
    // leaves rest empty and so means the root itself, never a nested object of that name.
    const std::string_view rootName = isPath ? path.substr(0, path.find('/')) : path;
    const std::string_view rest = isPath && path.find('/') != std::string_view::npos
                                      ? path.substr(path.find('/') + 1)
                                      : std::string_view{};
    for (Scene* scene : engine.sceneManager().allScenes()) {
        for (auto& root : scene->roots_) {
            if (!isPath) {
                if (GameObject* found = findByName(*root, nameOrPath)) return found;
                continue;
            }
            if (root->name() != rootName) continue;
            Transform* t = rest.empty() ? root->transform_ : root->transform_->find(rest);
            // A missing or inactive target doesn't end the search: another root with the same name
            // may still hold an active one.
            if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
        }
    }
    return nullptr;
}

// Returns null when no active object has the tag; otherwise the first in scene, root and
// depth-first order.
GameObject* GameObject::findWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (Scene* scene : Engine::current().sceneManager().allScenes()) {
        for (auto& root : scene->roots_) {
            findByTag(*root, tag, out, true);
            if (!out.empty()) return out.front();
        }
    }
    return nullptr;
}

std::vector<GameObject*> GameObject::findGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (Scene* scene : Engine::current().sceneManager().allScenes()) {
        for (auto& root : scene->roots_) findByTag(*root, tag, out, false);
    }
    return out;
}

// ---- messages and visibility --------------------------------------------------------------

bool GameObject::sendMessage(std::string_view methodName, std::string_view text) {
    requireAlive();
    // Collected before delivery, because a receiver may add or destroy components. Active state
    // isn't checked, so behaviours on inactive objects receive the message too.
    std::vector<Ref<Behaviour>> receivers;
    for (const auto& c : components_) {
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isDestroyed()) receivers.emplace_back(b);
    }
    bool delivered = false;
    for (auto& ref : receivers) {
        Behaviour* b = ref.get();
        if (!b) continue;
        try {
            if (deliverMessage(*b, methodName, text)) delivered = true;
        } catch (...) {
            // The receiver exists; its failure is logged like any other step's.
            delivered = true;
            engine_->logException(std::current_exception());
        }
    }
    if (!delivered) {
        engine_->console().error("SendMessage " + std::string(methodName) + " has no receiver!");
    }
    return delivered;
}

namespace {
template <class Call>
void forEachActiveBehaviour(GameObject& go, Engine& engine, Call call) {
    std::vector<Ref<Behaviour>> receivers;
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        if (auto* b = dynamic_cast<Behaviour*>(go.componentAt(i)); b && b->isActiveAndEnabled())
            receivers.emplace_back(b);
    }
    for (auto& ref : receivers) {
        if (Behaviour* b = ref.get(); b && b->isActiveAndEnabled()) engine.guarded([&] { call(*b); });
    }
}
}  // namespace

struct BehaviourEvents {
    static void becameVisible(Behaviour& b) { b.onBecameVisible(); }
    static void becameInvisible(Behaviour& b) { b.onBecameInvisible(); }
    static void willRender(Behaviour& b, Component* camera) { b.onWillRenderObject(camera); }
};

void GameObject::notifyBecameVisible() {
    requireAlive();
    forEachActiveBehaviour(*this, *engine_, [](Behaviour& b) { BehaviourEvents::becameVisible(b); });
}

void GameObject::notifyBecameInvisible() {
    requireAlive();
    forEachActiveBehaviour(*this, *engine_, [](Behaviour& b) { BehaviourEvents::becameInvisible(b); });
}

void GameObject::notifyWillRenderObject(Component* camera) {
    requireAlive();
    forEachActiveBehaviour(*this, *engine_,
                           [camera](Behaviour& b) { BehaviourEvents::willRender(b, camera); });
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Maps the names used through reflection to the members above. Properties given only a getter have
// no setter registered here, and "layer" is set through setLayer, so its range check applies there
// too.
QELT_REFLECT(GameObject) {
    cls.base<Object>();
    cls.constructor([]() { return GameObject::create(); });
    cls.constructor([](std::string name) { return GameObject::create(std::move(name)); });
    cls.property("transform", &GameObject::transform);
    cls.property("activeSelf", &GameObject::activeSelf);
    cls.property("activeInHierarchy", &GameObject::activeInHierarchy);
    cls.property("layer", &GameObject::layer, &GameObject::setLayer);
    cls.property(
        "tag", [](const GameObject& go) { return go.tag(); },
        [](GameObject& go, std::string tag) { go.setTag(std::move(tag)); });
    cls.property("scene", &GameObject::scene);
    cls.method("SetActive", &GameObject::setActive);
    cls.method("CompareTag", &GameObject::compareTag);
    cls.method("SendMessage", &GameObject::sendMessage);
    cls.method("AddComponent",
               [](GameObject& go, std::string_view type) { return addComponentByType(go, type); });
    cls.method("GetComponent",
               [](const GameObject& go, std::string_view type) { return findComponentByType(go, type); });
    // Classes that scene-object templates may create, by name; null for any other name.
    cls.method("AddComponent", [](GameObject& go, std::string_view type) -> Component* {
        const ClassInfo* info = Registry::instance().findComponentType(type);
        return info != nullptr ? go.addComponent(info->componentFactory()()) : nullptr;
    });
    cls.method("GetComponents", [](const GameObject& go, std::string_view type) {
        return findComponentsByType(go, type, false, false);
    });
    cls.method("GetComponentInChildren", [](const GameObject& go, std::string_view type) {
        auto found = findComponentsByType(go, type, true, false);
        return found.empty() ? nullptr : found.front();
    });
    // Same name with one more argument: the shorter form passes false for includeInactive, like
    // the default of the C++ template.
    cls.method("GetComponentInChildren",
               [](const GameObject& go, std::string_view type, bool includeInactive) {
                   auto found = findComponentsByType(go, type, true, includeInactive);
                   return found.empty() ? nullptr : found.front();
               });
    cls.method("GetComponentsInChildren", [](const GameObject& go, std::string_view type) {
        return findComponentsByType(go, type, true, false);
    });
    cls.method("GetComponentsInChildren",
               [](const GameObject& go, std::string_view type, bool includeInactive) {
                   return findComponentsByType(go, type, true, includeInactive);
               });
    cls.staticMethod("Find", [](std::string_view name) { return GameObject::find(name); });
    cls.staticMethod("FindWithTag", [](std::string_view tag) { return GameObject::findWithTag(tag); });
    // A second name for the search registered as "FindWithTag"; both return a single object or
    // null.
    cls.staticMethod("FindGameObjectWithTag",
                     [](std::string_view tag) { return GameObject::findWithTag(tag); });
    cls.staticMethod("FindGameObjectsWithTag",
                     [](std::string_view tag) { return GameObject::findGameObjectsWithTag(tag); });
}

}  // namespace qelt
