#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Color.h"

namespace qelt {

// A directional light (shines along its object's forward axis) or a point light (from its
// object's position, fading to nothing at `range`). The lit shaders see the first four enabled
// lights whose layer the drawing camera's culling mask holds.
class Light : public Behaviour {
    QELT_OBJECT(Light)
public:
    enum class Type { Directional, Point };
    static constexpr int MaxPerDraw = 4;

    ~Light() override;

    Type type() const noexcept { return type_; }
    void setType(Type type) { type_ = type; }
    Color color() const noexcept { return color_; }
    void setColor(const Color& c) { color_ = c; }
    float intensity() const noexcept { return intensity_; }
    void setIntensity(float v) { intensity_ = v; }
    float range() const noexcept { return range_; }
    void setRange(float v) { range_ = v; }
    int cullingMask() const noexcept { return cullingMask_; }
    void setCullingMask(int mask) { cullingMask_ = mask; }

    static const std::vector<Light*>& all();
    // Ambient light added by the lit shaders ("qelt_Ambient").
    static inline Color ambientLight{0.2f, 0.2f, 0.2f, 1.0f};

protected:
    void onEnable() override;
    void onDisable() override;

private:
    Type type_ = Type::Directional;
    Color color_{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity_ = 1.0f;
    float range_ = 10.0f;
    int cullingMask_ = -1;
};

}  // namespace qelt
