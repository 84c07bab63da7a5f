#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"

namespace qelt {

class Engine;
class GameObject;
class Object;
class Scene;

enum class LoadSceneMode : int { Single = 0, Additive = 1 };

// The loaded scenes, the active scene (where new scene objects go) and the scenes that can be
// loaded by name: each registered scene is a builder that fills a fresh scene with objects.
// Loading completes at once: the new scene's objects have run awake/onEnable when sceneLoaded
// is raised, and start at the next frame.
class SceneManager {
public:
    using SceneBuilder = std::function<void(Scene& scene)>;

    explicit SceneManager(Engine& engine);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    static SceneManager& current();

    Scene* activeScene() const noexcept { return active_; }
    // False when the scene is not loaded.
    bool setActiveScene(Scene* scene);

    // Loaded scenes, without the "DontDestroyOnLoad" scene.
    int sceneCount() const noexcept { return static_cast<int>(scenes_.size()); }
    Scene* getSceneAt(int index) const;
    Scene* getSceneByName(std::string_view name) const;
    Scene* getSceneByPath(std::string_view path) const;
    Scene* getSceneByBuildIndex(int buildIndex) const;

    // Registers a loadable scene; returns its build index. The path defaults to "Scenes/<name>".
    int registerScene(std::string name, SceneBuilder builder, std::string path = {});
    int sceneCountInBuildSettings() const noexcept { return static_cast<int>(registered_.size()); }

    // A new empty scene, loaded additively.
    Scene* createScene(std::string name);
    // Single: every loaded scene is unloaded first (dontDestroyOnLoad objects stay) and the
    // new scene becomes active. Returns nullptr, logging an error, for an unknown scene.
    Scene* loadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    Scene* loadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Unloading the last loaded scene is refused (false, with an error logged).
    bool unloadScene(Scene* scene);
    bool unloadScene(std::string_view name);

    bool moveGameObjectToScene(GameObject* object, Scene* scene);
    // Moves the object's root to the "DontDestroyOnLoad" scene (made on first use).
    void dontDestroyOnLoad(GameObject* object);
    Scene* dontDestroyOnLoadScene() const noexcept { return dontDestroy_.get(); }

    // Loaded scenes and the "DontDestroyOnLoad" scene, for searches over every object.
    std::vector<Scene*> allScenes() const;

    Event<Scene*, LoadSceneMode> sceneLoaded;
    Event<Scene*> sceneUnloaded;
    Event<Scene*, Scene*> activeSceneChanged;

private:
    friend class Engine;

    struct Registered {
        std::string name;
        std::string path;
        SceneBuilder builder;
    };

    Scene* makeScene(std::string name, std::string path, int buildIndex);
    Scene* load(const Registered& entry, int buildIndex, LoadSceneMode mode);
    void unloadNow(Scene* scene);
    // Destroys every scene (engine shutdown).
    void shutdown();

    Engine& engine_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> dontDestroy_;
    std::vector<Registered> registered_;
    Scene* active_ = nullptr;
    int nextHandle_ = 1;
};

// Free-function form used by framework code: works for a scene object or a component.
void dontDestroyOnLoad(Object* object);

}  // namespace qelt
