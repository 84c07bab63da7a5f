/*
 * Packs the lights of one lighting state into a property block and hands it to the renderer. start
 * swaps the renderer's materials for keyword-enabled copies found through a file-wide weak map.
 * Refresh writes one state and LitLerp a blend of two; both clear the block, write the directional
 * light, pack the four slots and finish in apply. Tremble patches a single slot of the block
 * already on the renderer, and does so only while _currentIdx is not negative, which a running
 * blend makes it.
 */
#include "src/scene/PointLight.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace qelt {

namespace {

struct Ids {
    std::array<int, 4> color{
        Shader::propertyToID("_MobileLightColor1"), Shader::propertyToID("_MobileLightColor2"),
        Shader::propertyToID("_MobileLightColor3"), Shader::propertyToID("_MobileLightColor4")};
    std::array<int, 4> pos{Shader::propertyToID("_CustomLightPosX"), Shader::propertyToID("_CustomLightPosY"),
                           Shader::propertyToID("_CustomLightPosZ"),
                           Shader::propertyToID("_CustomLightRangeRsq")};
    int secondColor = Shader::propertyToID("_KX2SecondLightColor");
    int secondPos = Shader::propertyToID("_KX2SecondLightPos");
};

// The property ids, looked up once for all instances.
const Ids& ids() {
    // Function-local, so the ids are looked up on first use and not during program start-up.
    static const Ids value;
    return value;
}

using MaterialMap =
    std::map<std::weak_ptr<Material>, std::weak_ptr<Material>, std::owner_less<std::weak_ptr<Material>>>;

// MatsNoLight: source material -> its point-light copy, both held weakly.
MaterialMap& matsNoLight() {
    // The map keeps neither source nor copy alive; a copy lives as long as something else, such as
    // a renderer, holds it. Ordering by owner keeps a key's place valid after its material has
    // expired.
    static MaterialMap map;
    return map;
}

// Alpha carries the intensity itself: colour (1, 0.5, 0) at intensity 2 becomes (2, 1, 0, 2).
Color premultiplied(const Light& light) {
    const Color c = light.color();
    const float i = light.intensity();
    return Color(c.r * i, c.g * i, c.b * i, i);
}

// A missing light counts as black at intensity 0, so a light present on one side only fades in or
// out. Colour and intensity are interpolated separately, then multiplied: white at intensity 2
// against nothing at t 0.5 gives 0.5 times 1, so 0.5 per channel with alpha 1.
Color lerpColor(Light* a, Light* b, float t) {
    const Color black(0, 0, 0, 1);
    const Color ca = a ? a->color() : black, cb = b ? b->color() : black;
    const float ia = a ? a->intensity() : 0.0f, ib = b ? b->intensity() : 0.0f;
    const float tc = std::clamp(t, 0.0f, 1.0f);
    const float i = ia + (ib - ia) * tc;
    const Color c = Color::lerp(ca, cb, tc);
    return Color(c.r * i, c.g * i, c.b * i, i);
}

}  // namespace

// Ranges below 0.01 count as 0.01, which also keeps zero from dividing; a range of 5 gives 0.04.
float PointLight::Rsquare(float r) {
    const float m = std::max(r, 0.01f);
    return 1.0f / (m * m);
}

void PointLight::ClearMatsDic() {
    matsNoLight().clear();
}

// Entries with an expired copy stay in the map until replaced or cleared, so its size would count
// too many.
std::size_t PointLight::sharedCopyCount() {
    auto& map = matsNoLight();
    return static_cast<std::size_t>(
        std::count_if(map.begin(), map.end(), [](auto& e) { return !e.second.expired(); }));
}

Light* PointLight::at(const std::vector<Ref<Light>>& lights, int idx) {
    if (idx < 0 || static_cast<std::size_t>(idx) >= lights.size()) return nullptr;
    return lights[static_cast<std::size_t>(idx)].get();
}

void PointLight::start() {
    qelt::Renderer* renderer = Renderer.get();
    if (renderer) {
        std::vector<std::shared_ptr<Material>> materials = renderer->sharedMaterials();
        auto& map = matsNoLight();
        for (auto& m : materials) {
            if (!m) continue;
            std::shared_ptr<Material> copy;
            // An expired copy locks to null, so a fresh one is made below and overwrites the
            // entry.
            if (auto found = map.find(m); found != map.end()) copy = found->second.lock();
            if (!copy) {
                copy = std::make_shared<Material>(*m);
                copy->enableKeyword("KX2_POINT_LIGHT");
                map[m] = copy;
            }
            m = copy;
        }
        renderer->setSharedMaterials(std::move(materials));
    }
    // A lone state is shown at once. action is true because _visible starts out false and Refresh
    // would otherwise do nothing.
    if (Light1.size() == 1) {
        MaterialPropertyBlock block;
        Refresh(0, &block, true);
    }
}

// An unseen renderer is updated only when the caller forces it with action. Callers test this
// before touching _currentIdx, so a skipped call leaves the recorded state alone too.
bool PointLight::skipped(bool action) const {
    return !_visible && !action;
}

PointLight::Packed PointLight::LitCustom(Light* light) {
    if (!light) return {};
    return {light->transform()->position(), Rsquare(light->range()), premultiplied(*light)};
}

// Position and range aren't blended: they come from the start light, or from the end light when
// there is no start. With neither, the slot keeps its black default.
PointLight::Packed PointLight::LitCustom2(Light* startLight, Light* endLight, float t) {
    Packed p;
    if (Light* where = startLight ? startLight : endLight) {
        p.position = where->transform()->position();
        p.rsq = Rsquare(where->range());
    }
    if (startLight || endLight) p.color = lerpColor(startLight, endLight, t);
    return p;
}

void PointLight::LitDir(Light* dirLight, MaterialPropertyBlock& mpb) {
    auto& props = mpb.properties();
    if (!dirLight) {
        props.setColor(ids().secondColor, Color(0, 0, 0, 0));
        return;
    }
    props.setColor(ids().secondColor, premultiplied(*dirLight));
    const Vector3 f = dirLight->transform()->forward();
    // Forward is negated, so the vector points from the lit object back towards the light.
    props.setVector(ids().secondPos, Vector4(-f.x, -f.y, -f.z, 0.0f));
}

void PointLight::LitDir2(Light* startLight, Light* endLight, float t, MaterialPropertyBlock& mpb) {
    auto& props = mpb.properties();
    if (!startLight && !endLight) {
        props.setColor(ids().secondColor, Color(0, 0, 0, 0));
        return;
    }
    const Vector3 f = (startLight ? startLight : endLight)->transform()->forward();
    props.setVector(ids().secondPos, Vector4(-f.x, -f.y, -f.z, 0.0f));
    props.setColor(ids().secondColor, lerpColor(startLight, endLight, t));
}

void PointLight::apply(const std::array<Packed, MaxLightNum>& packed, MaterialPropertyBlock& mpb) {
    auto& props = mpb.properties();
    for (int i = 0; i < MaxLightNum; ++i)
        props.setColor(ids().color[static_cast<std::size_t>(i)], packed[static_cast<std::size_t>(i)].color);
    // The layout is transposed: each vector holds one coordinate of all four lights, so the third
    // slot sits in the z component of every one.
    props.setVector(ids().pos[0], Vector4(packed[0].position.x, packed[1].position.x, packed[2].position.x,
                                          packed[3].position.x));
    props.setVector(ids().pos[1], Vector4(packed[0].position.y, packed[1].position.y, packed[2].position.y,
                                          packed[3].position.y));
    props.setVector(ids().pos[2], Vector4(packed[0].position.z, packed[1].position.z, packed[2].position.z,
                                          packed[3].position.z));
    props.setVector(ids().pos[3], Vector4(packed[0].rsq, packed[1].rsq, packed[2].rsq, packed[3].rsq));
    if (qelt::Renderer* renderer = Renderer.get()) renderer->setPropertyBlock(mpb);
}

void PointLight::Refresh(int idx, MaterialPropertyBlock* mpb, bool action) {
    if (!mpb || skipped(action)) return;
    _currentIdx = idx;
    mpb->clear();
    LitDir(at(DirLights, idx), *mpb);
    std::array<Packed, MaxLightNum> packed;
    const auto lists = slots();
    for (std::size_t i = 0; i < lists.size(); ++i) packed[i] = LitCustom(at(*lists[i], idx));
    apply(packed, *mpb);
}

void PointLight::LitLerp(int start, int endIdx, float t, MaterialPropertyBlock* mpb, bool action) {
    if (!mpb || skipped(action)) return;
    // During a blend no single state is shown, and -1 makes Tremble do nothing; from t 1 on, the
    // end state is current.
    _currentIdx = t >= 1.0f ? endIdx : -1;
    mpb->clear();
    LitDir2(at(DirLights, start), at(DirLights, endIdx), t, *mpb);
    std::array<Packed, MaxLightNum> packed;
    const auto lists = slots();
    for (std::size_t i = 0; i < lists.size(); ++i)
        packed[i] = LitCustom2(at(*lists[i], start), at(*lists[i], endIdx), t);
    apply(packed, *mpb);
}

void PointLight::Tremble(Light* light, MaterialPropertyBlock* mpb) {
    if (!mpb || !light || _currentIdx < 0 || !_visible) return;
    const auto lists = slots();
    for (int slot = 0; slot < MaxLightNum; ++slot) {
        // Only the first slot that holds the light in the current state is updated.
        if (at(*lists[static_cast<std::size_t>(slot)], _currentIdx) == light) {
            UpdateColorAndRange(light, slot, *mpb);
            return;
        }
    }
}

void PointLight::UpdateColorAndRange(Light* light, int idx, MaterialPropertyBlock& mpb) {
    qelt::Renderer* renderer = Renderer.get();
    if (!renderer) return;
    // Starts from the block the renderer has now, so the other slots and the directional light
    // survive when it is set again.
    renderer->getPropertyBlock(mpb);
    auto& props = mpb.properties();
    props.setColor(ids().color[static_cast<std::size_t>(idx)], premultiplied(*light));
    // The four slots share this vector, so it is read, changed in one component and written back.
    Vector4 rsq = props.getVector(ids().pos[3]);
    rsq[idx] = Rsquare(light->range());
    props.setVector(ids().pos[3], rsq);
    renderer->setPropertyBlock(mpb);
}

QELT_REFLECT(PointLight) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Light1", &PointLight::Light1);
    cls.field("Light2", &PointLight::Light2);
    cls.field("Light3", &PointLight::Light3);
    cls.field("Light4", &PointLight::Light4);
    cls.field("DirLights", &PointLight::DirLights);
    cls.field("Renderer", &PointLight::Renderer);
    cls.staticMethod("ClearMatsDic", &PointLight::ClearMatsDic);
    cls.method("Refresh", &PointLight::Refresh);
    cls.method("LitLerp", &PointLight::LitLerp);
    cls.method("Tremble", &PointLight::Tremble);
}

}  // namespace qelt
