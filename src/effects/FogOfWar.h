#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/math/Color.h"
#include "engine/render/RenderTexture.h"

namespace qelt {

class Camera;
class Material;
class Transform;

// The fog of war over an explored map: the camera on this object looks straight down and draws only
// the revealing objects (the layer `warEyeLayer`) into a single-channel texture that, with `mark`,
// is never cleared, so whatever was once seen stays seen. Before each of its renders the last result
// is blurred at a quarter size into the texture that scene shaders sample as "g_WarFog".
class FogOfWar : public Behaviour {
    QELT_OBJECT(FogOfWar)
public:
    // Every fog texture is this many pixels high; the width follows the area's whole aspect ratio.
    static constexpr int FOG_TEXTURE_HEIGHT = 384;

    std::string warEyeLayer = "Layer1";
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float value = 0.95f;
    Color fogColor{0.0f, 1.0f, 1.0f, 1.0f};
    bool mark = true;
    std::shared_ptr<Material> blurMat;
    std::int32_t blurIteration = 2;

    Transform* mCenter = nullptr;
    std::shared_ptr<RenderTexture> mFogBuff;
    std::shared_ptr<RenderTexture> mFogBuff2;
    Camera* mCamForFog = nullptr;

    ~FogOfWar() override;

protected:
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onValidate() override;

private:
    void applyClearing();
    void publishColor();
    void blur();
    void detachCamera();

    Ref<Camera> fogCamera_;
    EventToken preRender_{};
    bool subscribed_ = false;
};

}  // namespace qelt
