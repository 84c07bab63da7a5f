#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Color.h"
#include "engine/render/MaterialPropertyBlock.h"

namespace qelt {

class Light;

// A fire's flicker on the light of its object: colour, intensity and range follow a few sine waves of
// game time, and every listed point-light slot (a behaviour that is a FireTrembleTarget, such as a
// PointLight) follows along.
class FireTremble : public Behaviour {
    QELT_OBJECT(FireTremble)
public:
    float Frequency = 8.0f;
    float HueShift = 0.023f;
    float IntensityScale = 1.3f;
    float RangeScale = 1.17f;
    float TrembleSeed = 0.0f;
    float TremblePhase = 0.0f;
    // Behaviours that implement FireTrembleTarget; others are skipped.
    std::vector<Ref<Behaviour>> PointLights;

    void MakeRandom();
    // Derives the wave parameters and the shifted colour from the settings.
    void UpdateParameters();

    Color trembleColor() const noexcept { return _trembleCol; }

protected:
    void start() override;
    void update() override;
    void onValidate() override;

private:
    float _omega1 = 0, _phi1 = 0, _omega2 = 0, _phi2 = 0, _omega3 = 0, _phi3 = 0;
    Ref<Light> _fireLight;
    Color _initialCol;
    float _initialIntensity = 1.0f;
    float _initialRange = 10.0f;
    Color _trembleCol;
    MaterialPropertyBlock _matPropertyBlock;
};

}  // namespace qelt
