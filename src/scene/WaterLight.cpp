/*
 * Blends a water surface's colour and light position between two states and hands the result to
 * the object's renderer through the caller's property block.
 */
#include "src/scene/WaterLight.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Renderer.h"

namespace qelt {

namespace {
// Needs a non-empty array, because the fallback itself reads entry 0. With 3 entries, index 2
// reads entry 2, while -1 and 3 both read entry 0.
template <class T>
const T& entry(const std::vector<T>& values, int idx) {
    return values[idx >= 0 && static_cast<std::size_t>(idx) < values.size() ? static_cast<std::size_t>(idx)
                                                                            : 0];
}
}  // namespace

void WaterLight::LitLerp(int start, int endIdx, float t, MaterialPropertyBlock* mpb) {
    if (!mpb) return;
    // Drops whatever the caller's block held, so one block can serve several lights in turn.
    mpb->clear();
    // Entry 0 is the fallback for every index, so empty arrays leave the property out.
    if (!LightColors.empty())
        mpb->setColor("_SpecularColor",
                      Color::lerp(entry(LightColors, start), entry(LightColors, endIdx), t));
    if (!LightPos.empty())
        mpb->setVector("_LightPos", Vector4::lerp(entry(LightPos, start), entry(LightPos, endIdx), t));
    if (auto* renderer = gameObject()->getComponent<Renderer>()) renderer->setPropertyBlock(*mpb);
}

QELT_REFLECT(WaterLight) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("LightColors", &WaterLight::LightColors);
    cls.field("LightPos", &WaterLight::LightPos);
    cls.method("LitLerp", &WaterLight::LitLerp);
}

}  // namespace qelt
