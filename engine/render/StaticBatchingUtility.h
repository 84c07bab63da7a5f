#pragma once

#include <vector>

namespace qelt {

class GameObject;

// Static batching: merges the meshes of scene objects that do not move into one draw per material.
class StaticBatchingUtility {
public:
    // Merges the mesh renderers of the objects and their descendants (active or not) into one
    // static batch, in the space of `root` (world space when null). Renderers with a property
    // block, a transparent material, without a mesh or material, or already batched are left
    // to draw alone. Returns the number of renderers merged (0 or 1 make no batch).
    static int combine(const std::vector<GameObject*>& objects, GameObject* root = nullptr);
    static int combine(GameObject* root) { return combine({root}, root); }
};

}  // namespace qelt
