/*
 * Holds the values of one weather state as plain fields without behaviour; WeatherSystem.cpp
 * registers each by name, so a new field needs a line there to be reachable through reflection.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace qelt {

class GameObject;
class Material;

// One weather state's data, read by the weather scripts.
struct WeatherModel {
    std::string name;
    float fadeinTime = 0.0f;
    Color CharacterMainLightColor;
    Color ambientAdjust;
    Color reflectionAdjust;
    Color grassAdjust;
    Color mainLightCol;
    float mainLightIntensity = 0.0f;
    Vector3 mainLightEuler;
    Quaternion mainLightRotation;
    Color SunLightColor;
    float SunLightIntensity = 0.0f;
    Vector3 SunLightEuler;
    Quaternion SunLightRotation;
    // Shared ownership keeps the material alive while this state holds it; the two roots below are
    // Ref handles instead.
    std::shared_ptr<Material> SkyMaterial;
    bool bRain = false;
    float rainAmount = 0.0f;
    bool bSnow = false;
    float snowAmount = 0.0f;
    Color snowColor;
    Ref<GameObject> lightRoot;
    Ref<GameObject> othersRoot;
    float triggerDistance = 0.0f;
};

}  // namespace qelt
