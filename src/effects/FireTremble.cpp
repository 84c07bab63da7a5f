/*
 * Start stores the light's own colour, intensity and range, UpdateParameters turns the settings
 * into wave constants, and update recomputes the light from the stored values each frame. Since
 * nothing is built on the last frame's result, the flicker cannot drift. With TrembleSeed 0 the
 * wave frequencies are 0 and the light holds steady.
 */
#include "src/effects/FireTremble.h"

#include <cmath>
#include <random>

#include "engine/core/Time.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"
#include "engine/render/Light.h"
#include "src/scene/FireTrembleTarget.h"

namespace qelt {

void FireTremble::start() {
    Light* light = getComponent<Light>();
    _fireLight = light;
    if (light != nullptr) {
        _initialCol = light->color();
        _initialIntensity = light->intensity();
        _initialRange = light->range();
    }
    _matPropertyBlock.clear();
    UpdateParameters();
}

void FireTremble::UpdateParameters() {
    float h = 0, s = 0, v = 0;
    Color::RGBToHSV(_initialCol, h, s, v);
    h += HueShift;
    // A hue of 0.99 + 0.023 becomes 0.013, and a negative one such as -0.04 becomes 0.96.
    h -= std::floor(h);  // hue wraps around
    _trembleCol = Color::HSVToRGB(h, s, v);
    // The HSV round trip carries no alpha, so it is copied over.
    _trembleCol.a = _initialCol.a;
    _omega1 = TrembleSeed * Frequency;
    _phi1 = TremblePhase;
    _omega2 = _omega1 * 0.079f;
    _phi2 = TremblePhase * 2.791f * TrembleSeed;
    _omega3 = _omega1 * 0.773f;
    _phi3 = TrembleSeed * TremblePhase * 1.376f;
}

void FireTremble::onValidate() {
    UpdateParameters();
}

void FireTremble::MakeRandom() {
    // One generator shared by all instances, seeded on first use.
    static std::mt19937 engine{std::random_device{}()};
    TrembleSeed = std::uniform_real_distribution<float>(0.5f, 1.5f)(engine);
    TremblePhase = std::uniform_real_distribution<float>(0.0f, 6.2832f)(engine);
    UpdateParameters();
}

void FireTremble::update() {
    Light* light = _fireLight.get();
    if (light == nullptr) return;
    const float t = static_cast<float>(Time::current().time());
    const float u = std::fmod(t, 5.0f);
    // The weights add up to 1, so the sum stays within -1 to 1 and k within 0 to 1. At k 0.5 an
    // IntensityScale of 1.3 gives 1.15 times the stored intensity.
    const float k =
        (0.7f * std::sin(t * _omega1 + _phi1) + 0.3f * std::sin(u * u * _omega2 + _phi2)) * 0.5f + 0.5f;
    light->setColor(Color::lerp(_initialCol, _trembleCol, k));
    light->setIntensity(_initialIntensity * Mathf::lerp(1.0f, IntensityScale, k));
    light->setRange(_initialRange *
                    Mathf::lerp(1.0f, RangeScale, 0.5f * std::sin(t * _omega3 + _phi3) + 0.5f));
    // Runs after the light is set, so the targets get this frame's values.
    for (const Ref<Behaviour>& ref : PointLights)
        if (auto* target = dynamic_cast<FireTrembleTarget*>(ref.get()))
            target->Tremble(light, &_matPropertyBlock);
}

QELT_REFLECT(FireTremble) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Frequency", &FireTremble::Frequency);
    cls.field("HueShift", &FireTremble::HueShift);
    cls.field("IntensityScale", &FireTremble::IntensityScale);
    cls.field("RangeScale", &FireTremble::RangeScale);
    cls.field("TrembleSeed", &FireTremble::TrembleSeed);
    cls.field("TremblePhase", &FireTremble::TremblePhase);
    cls.field("PointLights", &FireTremble::PointLights);
    cls.method("MakeRandom", &FireTremble::MakeRandom);
}

}  // namespace qelt
