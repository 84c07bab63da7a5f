#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/SiblingList.h"

namespace qelt {

class Engine;
class GameObject;
class SceneManager;

// A loaded scene: it owns its root scene objects, in order. Scenes are made by SceneManager;
// an unloaded scene is destroyed (references to it read as null).
class Scene final : public Object {
    QELT_OBJECT(Scene)
public:
    ~Scene() override;

    const std::string& path() const { return path_; }
    // Position in the registered scene list; -1 for scenes made at run time.
    int buildIndex() const noexcept { return buildIndex_; }
    int handle() const noexcept { return handle_; }
    // The usual engine's scene hash code is its handle.
    int hashCode() const noexcept { return handle_; }
    bool isLoaded() const noexcept { return loaded_; }
    bool isValid() const noexcept { return !isDestroyed(); }

    std::size_t rootCount() const noexcept { return roots_.size(); }
    std::vector<GameObject*> rootGameObjects() const;
    GameObject* createGameObject(std::string name = "New Game Object");

private:
    friend class SceneManager;
    friend class GameObject;
    friend class Transform;

    Scene(Engine& engine, std::string name, std::string path, int buildIndex, int handle);

    Engine& engine_;
    std::string path_;
    int buildIndex_;
    int handle_;
    bool loaded_ = true;
    SiblingList roots_;
};

}  // namespace qelt
