#pragma once

namespace qelt {

class GameObject;
class Transform;

// Live copies of scene objects: the object and its whole subtree with name, layer, tag, active
// flags, local placement and every component that templates may create, its members copied
// through the reflection registry. Components are copied while the copy is still inactive, so
// their awake and enable steps see the copied settings.
class SceneObjectCloner {
public:
    // The copy, named as the original followed by "(Clone)", under `parent` (a root of the active
    // scene when null), placed locally as the original is.
    static GameObject* clone(const GameObject& original, Transform* parent = nullptr);
};

}  // namespace qelt
