/*
 * Gathers the point lights and water lights below a scene object and passes weather changes on to
 * each of them. The Init methods take a snapshot of the components, and the Refresh and LitLerp
 * methods walk it, so until Init has run they find an empty list and change nothing. The caller's
 * property block goes to one light after another, which means its contents do not carry over
 * reliably between them. The rest of the code registers WeatherModel and WeatherSystem for
 * reflection.
 */
#include "src/scene/WeatherSystem.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "src/scene/ChangeMaterial.h"
#include "src/scene/PointLight.h"
#include "src/scene/WaterLight.h"

namespace qelt {

namespace {

// A null scene object gives an empty list. The result is a snapshot: components added below the
// object afterwards are missing until the list is collected again.
template <class T>
std::vector<Ref<T>> collect(GameObject* sceneGo) {
    std::vector<Ref<T>> out;
    if (sceneGo)
        for (T* item : sceneGo->getComponentsInChildren<T>()) out.emplace_back(item);
    return out;
}

// Objects destroyed since the lists were taken are left out.
template <class T, class F>
void forEachAlive(std::vector<Ref<T>>& list, F&& f) {
    // Dead entries are skipped but not erased, so the list keeps its size. The callback must not
    // replace or grow the list, since that would invalidate this loop.
    for (auto& item : list)
        if (T* alive = item.get()) f(*alive);
}

}  // namespace

void WeatherSystem::InitPointLights(GameObject* sceneGo) {
    // Replaces the whole list, so lights of an earlier scene are dropped, and passing null empties
    // it.
    PointLights = collect<PointLight>(sceneGo);
}

void WeatherSystem::InitWaterLights(GameObject* sceneGo) {
    WaterLights = collect<WaterLight>(sceneGo);
}

void WeatherSystem::RefreshPointLights(int idx, MaterialPropertyBlock* mpb, bool action) {
    // Records the size of the list, including lights destroyed since it was taken: with 5
    // collected and 2 destroyed the length is 5, though only 3 are refreshed.
    pointLightsLen = static_cast<std::int32_t>(PointLights.size());
    forEachAlive(PointLights, [&](PointLight& p) { p.Refresh(idx, mpb, action); });
}

void WeatherSystem::LitLerpPointLights(int start, int endIdx, float t, MaterialPropertyBlock* mpb,
                                       bool action) {
    pointLightsLen = static_cast<std::int32_t>(PointLights.size());
    // Each light receives the same start, end and t, so all of them stand at the same point of the
    // blend.
    forEachAlive(PointLights, [&](PointLight& p) { p.LitLerp(start, endIdx, t, mpb, action); });
}

void WeatherSystem::LitLerpWaterLights(int start, int endIdx, float t, MaterialPropertyBlock* mpb) {
    // Set here and not in InitWaterLights, so the length still shows the previous list until the
    // first blend after a new Init.
    waterLightsLen = static_cast<std::int32_t>(WaterLights.size());
    // WaterLight::LitLerp clears the shared block before filling it and does nothing when the
    // block is null.
    forEachAlive(WaterLights, [&](WaterLight& w) { w.LitLerp(start, endIdx, t, mpb); });
}

QELT_REFLECT(WeatherModel) {
    // Registers the default constructor, so a state can be created through reflection and then
    // filled field by field.
    cls.constructor<>();
    cls.field("name", &WeatherModel::name);
    cls.field("fadeinTime", &WeatherModel::fadeinTime);
    cls.field("CharacterMainLightColor", &WeatherModel::CharacterMainLightColor);
    cls.field("ambientAdjust", &WeatherModel::ambientAdjust);
    cls.field("reflectionAdjust", &WeatherModel::reflectionAdjust);
    cls.field("grassAdjust", &WeatherModel::grassAdjust);
    cls.field("mainLightCol", &WeatherModel::mainLightCol);
    cls.field("mainLightIntensity", &WeatherModel::mainLightIntensity);
    cls.field("mainLightEuler", &WeatherModel::mainLightEuler);
    cls.field("mainLightRotation", &WeatherModel::mainLightRotation);
    cls.field("SunLightColor", &WeatherModel::SunLightColor);
    cls.field("SunLightIntensity", &WeatherModel::SunLightIntensity);
    cls.field("SunLightEuler", &WeatherModel::SunLightEuler);
    cls.field("SunLightRotation", &WeatherModel::SunLightRotation);
    cls.field("SkyMaterial", &WeatherModel::SkyMaterial);
    cls.field("bRain", &WeatherModel::bRain);
    cls.field("rainAmount", &WeatherModel::rainAmount);
    cls.field("bSnow", &WeatherModel::bSnow);
    cls.field("snowAmount", &WeatherModel::snowAmount);
    cls.field("snowColor", &WeatherModel::snowColor);
    cls.field("lightRoot", &WeatherModel::lightRoot);
    cls.field("othersRoot", &WeatherModel::othersRoot);
    cls.field("triggerDistance", &WeatherModel::triggerDistance);
}

// The strings are the names under which reflection finds the members; renaming a member in C++
// leaves its registered name as it is until the string is changed too.
QELT_REFLECT(WeatherSystem) {
    cls.base<LuaBehaviour>();
    cls.component();
    cls.field("mMainDirectionalLight", &WeatherSystem::mMainDirectionalLight);
    cls.field("flowTex", &WeatherSystem::flowTex);
    cls.field("rainFlowSpeed", &WeatherSystem::rainFlowSpeed);
    cls.field("rainFlowScale", &WeatherSystem::rainFlowScale);
    cls.field("rainFlowStrength", &WeatherSystem::rainFlowStrength);
    cls.field("rippleTex", &WeatherSystem::rippleTex);
    cls.field("rippleTexWater", &WeatherSystem::rippleTexWater);
    cls.field("rippleTexRow", &WeatherSystem::rippleTexRow);
    cls.field("rippleTexColumn", &WeatherSystem::rippleTexColumn);
    cls.field("rippleSpeed", &WeatherSystem::rippleSpeed);
    cls.field("rippleScale", &WeatherSystem::rippleScale);
    cls.field("rippleStrength", &WeatherSystem::rippleStrength);
    cls.field("snowTex", &WeatherSystem::snowTex);
    cls.field("snowTexScale", &WeatherSystem::snowTexScale);
    cls.field("snowThickness", &WeatherSystem::snowThickness);
    cls.field("_isInitMainLight", &WeatherSystem::_isInitMainLight);
    cls.field("_isInitSkyMat", &WeatherSystem::_isInitSkyMat);
    cls.field("_isInitSun", &WeatherSystem::_isInitSun);
    cls.field("PointLights", &WeatherSystem::PointLights);
    cls.field("WaterLights", &WeatherSystem::WaterLights);
    cls.field("ChangeMaterials", &WeatherSystem::ChangeMaterials);
    cls.field("mCurrentWeatherIndex", &WeatherSystem::mCurrentWeatherIndex);
    cls.field("mWeathers", &WeatherSystem::mWeathers);
    // Both lengths are plain stored fields, so a reader gets the value from the last Refresh or
    // LitLerp call, not the current size of the list.
    cls.field("pointLightsLen", &WeatherSystem::pointLightsLen);
    cls.field("waterLightsLen", &WeatherSystem::waterLightsLen);
    cls.method("InitPointLights", &WeatherSystem::InitPointLights);
    cls.method("RefreshPointLights", &WeatherSystem::RefreshPointLights);
    cls.method("LitLerpPointLights", &WeatherSystem::LitLerpPointLights);
    cls.method("InitWaterLights", &WeatherSystem::InitWaterLights);
    cls.method("LitLerpWaterLights", &WeatherSystem::LitLerpWaterLights);
}

}  // namespace qelt
