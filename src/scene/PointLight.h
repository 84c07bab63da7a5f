#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/Light.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Renderer.h"
#include "src/scene/FireTrembleTarget.h"

namespace qelt {

class Material;

// Feeds up to four point lights and one extra directional light of the shown lighting state into its
// renderer's per-object properties, and switches the renderer to the "KX2_POINT_LIGHT" variant of its
// materials (copies shared by every renderer that used the same source).
class PointLight : public Behaviour, public FireTrembleTarget {
    QELT_OBJECT(PointLight)
public:
    static constexpr int MaxLightNum = 4;

    PointLight() = default;

    std::vector<Ref<Light>> Light1;
    std::vector<Ref<Light>> Light2;
    std::vector<Ref<Light>> Light3;
    std::vector<Ref<Light>> Light4;
    std::vector<Ref<Light>> DirLights;
    Ref<::qelt::Renderer> Renderer;

    static void ClearMatsDic();
    void Refresh(int idx, MaterialPropertyBlock* mpb, bool action);
    void LitLerp(int start, int endIdx, float t, MaterialPropertyBlock* mpb, bool action);
    // Follows a flickering fire: the slot holding `light` takes its current colour, intensity and range.
    void Tremble(Light* light, MaterialPropertyBlock* mpb) override;

    int currentIdx() const noexcept { return _currentIdx; }
    bool visible() const noexcept { return _visible; }
    static std::size_t sharedCopyCount();
    static float Rsquare(float r);

protected:
    void start() override;
    void onBecameVisible() override { _visible = true; }
    void onBecameInvisible() override { _visible = false; }

private:
    // Position, 1 / range squared and premultiplied colour of one slot light.
    struct Packed {
        Vector3 position;
        float rsq = 0.0f;
        Color color{0, 0, 0, 0};
    };
    static Packed LitCustom(Light* light);
    static Packed LitCustom2(Light* startLight, Light* endLight, float t);
    static void LitDir(Light* dirLight, MaterialPropertyBlock& mpb);
    static void LitDir2(Light* startLight, Light* endLight, float t, MaterialPropertyBlock& mpb);
    void UpdateColorAndRange(Light* light, int idx, MaterialPropertyBlock& mpb);
    std::array<const std::vector<Ref<Light>>*, MaxLightNum> slots() const {
        return {&Light1, &Light2, &Light3, &Light4};
    }
    static Light* at(const std::vector<Ref<Light>>& lights, int idx);
    void apply(const std::array<Packed, MaxLightNum>& packed, MaterialPropertyBlock& mpb);
    bool skipped(bool action) const;

    int _currentIdx = -1;
    bool _visible = false;
};

}  // namespace qelt
