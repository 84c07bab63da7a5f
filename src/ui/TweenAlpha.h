#pragma once

#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace qelt {

class GameObject;
class Material;
class Renderer;

// Fades every scene material under an object towards a target alpha at a fixed speed, swapping
// the standard and cut-out shaders to their blending variants while it is in use. Its owner calls
// Update each frame. The materials are the shared ones: everything using them fades along.
class TweenAlpha {
public:
    TweenAlpha() = default;

    void Init(GameObject* go);
    void SetData(float speed, float alpha);
    // True once the target is reached.
    bool Update();
    void Dispose();

    float current() const noexcept { return _current; }

private:
    std::vector<Ref<Renderer>> _rendererList;
    std::vector<std::shared_ptr<Material>> _matList;
    float _speed = 0.0f;
    float _to = 1.0f;
    float _current = 1.0f;
};

}  // namespace qelt
