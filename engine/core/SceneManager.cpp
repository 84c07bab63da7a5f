/*
 * Creates, switches and unloads scenes, and runs the registered builder that fills a loaded scene.
 * scenes_ owns the loaded scenes in load order, while dontDestroy_ is held apart so that lookups,
 * counts and Single loads pass it by. A Single load and unloadScene both remove scenes through
 * unloadNow. Event handlers and builders may call back into the manager, so iterators into scenes_
 * and references into registered_ must not be used after them.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace qelt {

namespace {
// Later roots first; a root that is already being torn down is skipped by destroy itself.
std::vector<Ref<GameObject>> snapshotRoots(const Scene& scene) {
    // rootGameObjects calls checkAlive, so a scene is snapshotted before it is marked destroyed.
    // Working from Refs instead of roots_ keeps the caller's loop valid when tearing down one root
    // changes the list or destroys another root.
    std::vector<Ref<GameObject>> roots;
    for (GameObject* root : scene.rootGameObjects()) roots.emplace_back(root);
    std::reverse(roots.begin(), roots.end());
    return roots;
}
}  // namespace

SceneManager::SceneManager(Engine& engine) : engine_(engine) {
    // There is always a scene to put new objects in.
    active_ = makeScene("Untitled", "", -1);
}

SceneManager::~SceneManager() {
    shutdown();
}

SceneManager& SceneManager::current() {
    return Engine::current().sceneManager();
}

Scene* SceneManager::makeScene(std::string name, std::string path, int buildIndex) {
    // The constructor is private, which rules out make_unique. Handles count up from 1, and the
    // DontDestroyOnLoad scene draws from the same counter.
    auto scene = std::unique_ptr<Scene>(
        new Scene(engine_, std::move(name), std::move(path), buildIndex, nextHandle_++));
    Scene* raw = scene.get();
    scenes_.push_back(std::move(scene));
    return raw;
}

bool SceneManager::setActiveScene(Scene* scene) {
    // The DontDestroyOnLoad scene is refused, and so is a scene whose unloading has begun, because
    // unloadNow clears loaded_ first.
    if (!scene || scene->isDestroyed() || !scene->isLoaded() || scene == dontDestroy_.get()) return false;
    if (scene == active_) return true;
    Scene* previous = active_;
    active_ = scene;
    engine_.time().markLevelLoaded();
    activeSceneChanged.invokeCatching([this](std::exception_ptr e) { engine_.logException(e); }, previous,
                                      scene);
    return true;
}

Scene* SceneManager::getSceneAt(int index) const {
    if (index < 0 || index >= sceneCount()) return nullptr;
    return scenes_[static_cast<std::size_t>(index)].get();
}

Scene* SceneManager::getSceneByName(std::string_view name) const {
    for (const auto& s : scenes_)
        if (s->name() == name) return s.get();
    return nullptr;
}

Scene* SceneManager::getSceneByPath(std::string_view path) const {
    for (const auto& s : scenes_)
        if (s->path() == path) return s.get();
    return nullptr;
}

Scene* SceneManager::getSceneByBuildIndex(int buildIndex) const {
    for (const auto& s : scenes_)
        if (s->buildIndex() == buildIndex) return s.get();
    return nullptr;
}

std::vector<Scene*> SceneManager::allScenes() const {
    std::vector<Scene*> out;
    out.reserve(scenes_.size() + 1);
    for (const auto& s : scenes_) out.push_back(s.get());
    if (dontDestroy_) out.push_back(dontDestroy_.get());
    return out;
}

int SceneManager::registerScene(std::string name, SceneBuilder builder, std::string path) {
    // Has to run before name is moved from below. Registering "Level" without a path gives
    // "Scenes/Level", and loadScene accepts either text.
    if (path.empty()) path = "Scenes/" + name;
    registered_.push_back(Registered{std::move(name), std::move(path), std::move(builder)});
    return static_cast<int>(registered_.size()) - 1;
}

Scene* SceneManager::createScene(std::string name) {
    if (getSceneByName(name)) {
        engine_.console().error("A scene named '" + name + "' is already loaded.");
        return nullptr;
    }
    return makeScene(std::move(name), "", -1);
}

Scene* SceneManager::loadScene(std::string_view name, LoadSceneMode mode) {
    for (std::size_t i = 0; i < registered_.size(); ++i) {
        if (registered_[i].name == name || registered_[i].path == name) {
            return load(registered_[i], static_cast<int>(i), mode);
        }
    }
    engine_.console().error("Scene '" + std::string(name) +
                            "' couldn't be loaded because it has not been added to the build settings.");
    return nullptr;
}

Scene* SceneManager::loadScene(int buildIndex, LoadSceneMode mode) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        engine_.console().error("Cannot load scene: Invalid scene with build index " +
                                std::to_string(buildIndex));
        return nullptr;
    }
    const Registered entry = registered_[static_cast<std::size_t>(buildIndex)];
    return load(entry, buildIndex, mode);
}

Scene* SceneManager::load(const Registered& entry, int buildIndex, LoadSceneMode mode) {
    // The builder may register further scenes; keep our own copy of what it needs.
    const SceneBuilder builder = entry.builder;
    // entry may refer into registered_ and is last read here, before teardown, builder or handlers
    // can make that vector grow. The new scene joins scenes_ before the old ones leave, so the
    // list does not run empty.
    Scene* scene = makeScene(entry.name, entry.path, buildIndex);
    if (mode == LoadSceneMode::Single) {
        // unloadNow erases from scenes_, so the scenes to drop are listed first. With A and B
        // loaded, a Single load of C raises sceneUnloaded for A and B, builds C, then raises
        // activeSceneChanged(null, C) and sceneLoaded(C).
        std::vector<Scene*> old;
        for (const auto& s : scenes_)
            if (s.get() != scene) old.push_back(s.get());
        // Set before the unloading, so that active_ does not point at a scene being torn down and
        // objects made by teardown code go into the new scene.
        active_ = scene;
        for (Scene* s : old) unloadNow(s);
    }
    // New objects made by the builder go into the scene being loaded.
    Scene* previousActive = active_;
    active_ = scene;
    if (builder) engine_.guarded([&] { builder(*scene); });
    // An Additive load hands the active role back without raising activeSceneChanged.
    active_ = mode == LoadSceneMode::Single ? scene : previousActive;
    if (mode == LoadSceneMode::Single) {
        engine_.time().markLevelLoaded();
        activeSceneChanged.invokeCatching([this](std::exception_ptr e) { engine_.logException(e); }, nullptr,
                                          scene);
    }
    sceneLoaded.invokeCatching([this](std::exception_ptr e) { engine_.logException(e); }, scene, mode);
    return scene;
}

bool SceneManager::unloadScene(Scene* scene) {
    if (!scene || scene->isDestroyed() || scene == dontDestroy_.get()) return false;
    // Tested before the active scene changes, so a refusal leaves everything as it was. The
    // DontDestroyOnLoad scene does not count as a remaining scene.
    if (sceneCount() <= 1) {
        engine_.console().error("Unloading the last loaded scene " + scene->name() + ", is not supported.");
        return false;
    }
    if (scene == active_) {
        // The first other scene in load order takes over: with A, B and C loaded, unloading an
        // active A activates B, and unloading an active C activates A.
        for (const auto& s : scenes_) {
            if (s.get() != scene) {
                setActiveScene(s.get());
                // The loop has to end here, since activeSceneChanged handlers may have changed
                // scenes_ under it.
                break;
            }
        }
    }
    unloadNow(scene);
    return true;
}

bool SceneManager::unloadScene(std::string_view name) {
    // An unknown name becomes null, which gives false without a logged error.
    return unloadScene(getSceneByName(name));
}

void SceneManager::unloadNow(Scene* scene) {
    scene->loaded_ = false;
    for (auto& root : snapshotRoots(*scene)) destroy(root.get());
    // Handlers see the scene with isLoaded false, but still valid and still counted in sceneCount.
    sceneUnloaded.invokeCatching([this](std::exception_ptr e) { engine_.logException(e); }, scene);
    // Searched only now, as the teardown and the handlers may have changed scenes_. If one of them
    // already unloaded this scene, it is not found and nothing more happens.
    auto it =
        std::find_if(scenes_.begin(), scenes_.end(), [scene](const auto& s) { return s.get() == scene; });
    if (it != scenes_.end()) {
        std::unique_ptr<Scene> owned = std::move(*it);
        scenes_.erase(it);
        owned->markDestroyed();
        engine_.retire(std::move(owned));
    }
}

bool SceneManager::moveGameObjectToScene(GameObject* object, Scene* scene) {
    if (!object || object->isDestroyed() || !scene || scene->isDestroyed()) return false;
    if (object->parent_) {
        engine_.console().error("Gameobject is not a root in a scene");
        return false;
    }
    if (object->scene_ == scene) return true;
    // The object leaves its old owner's list before joining the new one, and self holds its
    // ownership in between. Passing roots_.size() makes it the last root.
    std::unique_ptr<GameObject> self = object->detachFromOwner();
    object->attachTo(nullptr, scene, std::move(self), scene->roots_.size());
    return true;
}

void SceneManager::dontDestroyOnLoad(GameObject* object) {
    if (!object || object->isDestroyed()) return;
    // A child stays where it is; its root is not moved in its place.
    if (object->parent_) {
        engine_.console().warning(
            "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
        return;
    }
    if (!dontDestroy_) {
        // Made directly rather than by makeScene, which would add it to scenes_ and expose it to
        // Single loads.
        dontDestroy_.reset(new Scene(engine_, "DontDestroyOnLoad", "", -1, nextHandle_++));
    }
    moveGameObjectToScene(object, dontDestroy_.get());
}

// Raises no sceneUnloaded and frees the scenes here instead of retiring them. A second call finds
// nothing left, so the destructor may follow an earlier shutdown.
void SceneManager::shutdown() {
    auto destroyAll = [](Scene& scene) {
        scene.loaded_ = false;
        for (auto& root : snapshotRoots(scene)) destroyImmediate(root.get());
        // Objects made by teardown code itself go without further steps.
        scene.roots_.clear();
    };
    if (dontDestroy_) destroyAll(*dontDestroy_);
    for (auto& s : scenes_) destroyAll(*s);
    scenes_.clear();
    dontDestroy_.reset();
    active_ = nullptr;
}

// Goes through the object's own engine, not the current one. An Object that is neither a scene
// object nor a component is ignored.
void dontDestroyOnLoad(Object* object) {
    if (!object || object->isDestroyed()) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        go->engine().sceneManager().dontDestroyOnLoad(go);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        GameObject* go = c->gameObject();
        go->engine().sceneManager().dontDestroyOnLoad(go);
    }
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT_ENUM(LoadSceneMode, "LoadSceneMode") {
    e.value("Single", LoadSceneMode::Single).value("Additive", LoadSceneMode::Additive);
}

QELT_REFLECT(SceneManager) {
    auto sm = []() -> SceneManager& { return SceneManager::current(); };
    cls.staticProperty("sceneCount", [sm] { return sm().sceneCount(); });
    cls.staticProperty("sceneCountInBuildSettings", [sm] { return sm().sceneCountInBuildSettings(); });
    cls.staticMethod("GetActiveScene", [sm] { return sm().activeScene(); });
    cls.staticMethod("SetActiveScene", [sm](Scene* s) { return sm().setActiveScene(s); });
    cls.staticMethod("GetSceneAt", [sm](int i) { return sm().getSceneAt(i); });
    cls.staticMethod("GetSceneByName", [sm](std::string_view n) { return sm().getSceneByName(n); });
    cls.staticMethod("GetSceneByBuildIndex", [sm](int i) { return sm().getSceneByBuildIndex(i); });
    cls.staticMethod("CreateScene", [sm](std::string n) { return sm().createScene(std::move(n)); });
    // The one-argument forms are registered separately because a lambda does not carry over the
    // default mode; they load as Single.
    cls.staticMethod("LoadScene", [sm](std::string_view n) { return sm().loadScene(n); });
    cls.staticMethod("LoadScene", [sm](std::string_view n, LoadSceneMode m) { return sm().loadScene(n, m); });
    cls.staticMethod("LoadScene", [sm](int i) { return sm().loadScene(i); });
    cls.staticMethod("LoadScene", [sm](int i, LoadSceneMode m) { return sm().loadScene(i, m); });
    cls.staticMethod("UnloadScene", [sm](Scene* s) { return sm().unloadScene(s); });
    cls.staticMethod("UnloadScene", [sm](std::string_view n) { return sm().unloadScene(n); });
    cls.staticMethod("MoveGameObjectToScene",
                     [sm](GameObject* go, Scene* s) { return sm().moveGameObjectToScene(go, s); });
}

}  // namespace qelt
