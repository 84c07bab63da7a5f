#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "src/luahost/LuaBehaviour.h"
#include "src/scene/WeatherModel.h"

namespace qelt {

class GameObject;
class Light;
class MaterialPropertyBlock;
class PointLight;
class Texture2D;
class WaterLight;
class ChangeMaterial;

// Collects the lit objects and water surfaces of a scene and shows one lighting state, or a blend of
// two, on all of them; the rest is weather data for the scripts, which run the fades themselves.
class WeatherSystem : public LuaBehaviour {
    QELT_OBJECT(WeatherSystem)
public:
    WeatherSystem() : mWeathers(1) {}

    Ref<Light> mMainDirectionalLight;
    std::shared_ptr<Texture2D> flowTex;
    float rainFlowSpeed = 2.0f;
    float rainFlowScale = 0.28f;
    float rainFlowStrength = 1.0f;
    std::shared_ptr<Texture2D> rippleTex;
    std::shared_ptr<Texture2D> rippleTexWater;
    float rippleTexRow = 8.0f;
    float rippleTexColumn = 8.0f;
    float rippleSpeed = 20.0f;
    float rippleScale = 0.14f;
    float rippleStrength = 1.3f;
    std::shared_ptr<Texture2D> snowTex;
    float snowTexScale = 0.15f;
    float snowThickness = 0.015f;
    bool _isInitMainLight = false;
    bool _isInitSkyMat = false;
    bool _isInitSun = false;
    std::vector<Ref<PointLight>> PointLights;
    std::vector<bool> IsDirLightsOn;
    std::vector<Ref<WaterLight>> WaterLights;
    std::vector<Ref<ChangeMaterial>> ChangeMaterials;
    std::int32_t mCurrentWeatherIndex = 0;
    std::vector<WeatherModel> mWeathers;
    std::int32_t pointLightsLen = 0;
    std::int32_t waterLightsLen = 0;

    void InitPointLights(GameObject* sceneGo);
    void RefreshPointLights(int idx, MaterialPropertyBlock* mpb, bool action);
    void LitLerpPointLights(int start, int endIdx, float t, MaterialPropertyBlock* mpb, bool action);
    void InitWaterLights(GameObject* sceneGo);
    void LitLerpWaterLights(int start, int endIdx, float t, MaterialPropertyBlock* mpb);

private:
    Ref<Light> _sunLight;
    // The component's timing state, kept with its defaults although no operation reads it yet.
    [[maybe_unused]] std::int32_t mLastWeatherIndex = 0;
    [[maybe_unused]] float mFadeTime = 2.0f;
    [[maybe_unused]] float mTimer = 0.0f;
    [[maybe_unused]] float mTriggeroutTime = 0.0f;
    [[maybe_unused]] float mTriggerinTime = 0.0f;
};

}  // namespace qelt
