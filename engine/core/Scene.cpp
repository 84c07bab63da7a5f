/*
 * Keeps a scene's root objects and publishes the scene to the reflection registry. New objects are
 * made by GameObject::createIn with this scene and a null parent.
 */
#include "engine/core/Scene.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace qelt {

Scene::Scene(Engine& engine, std::string name, std::string path, int buildIndex, int handle)
    : Object(std::move(name)),
      engine_(engine),
      path_(std::move(path)),
      buildIndex_(buildIndex),
      handle_(handle) {}

// The roots are freed in the body, while the scene's other members still exist for whatever their
// teardown looks up through the scene.
Scene::~Scene() {
    roots_.clear();
}

// The copied list stays steady while roots come and go, but its pointers own nothing.
std::vector<GameObject*> Scene::rootGameObjects() const {
    checkAlive();
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (const auto& root : roots_) out.push_back(root.get());
    return out;
}

GameObject* Scene::createGameObject(std::string name) {
    checkAlive();
    return GameObject::createIn(engine_, this, std::move(name), nullptr, false);
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Scene) {
    cls.base<Object>();
    cls.property("path", [](const Scene& s) { return s.path(); });
    cls.property("buildIndex", &Scene::buildIndex);
    cls.property("handle", &Scene::handle);
    cls.property("isLoaded", &Scene::isLoaded);
    cls.property("rootCount", [](const Scene& s) { return static_cast<int>(s.rootCount()); });
    cls.method("IsValid", &Scene::isValid);
    cls.method("GetHashCode", &Scene::hashCode);
    cls.method("GetRootGameObjects", &Scene::rootGameObjects);
}

}  // namespace qelt
