#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/math/Vector3.h"

namespace qelt {

class Texture2D;

// Publishes the ground-colour texture the grass shaders tint with, and the ground rect it covers.
class CustomPigmentMap : public Behaviour {
    QELT_OBJECT(CustomPigmentMap)
public:
    CustomPigmentMap() = default;

    Vector3 terrainsCorner;
    float terrainsWidth = 0.0f;
    float terrainsLength = 0.0f;
    std::shared_ptr<Texture2D> pigmentMap;

    void UpdateShader();

protected:
    void onEnable() override { UpdateShader(); }
};

}  // namespace qelt
