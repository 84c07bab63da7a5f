#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/render/RenderTexture.h"

namespace qelt {

class Camera;
class Texture2D;

// An artists' recorder on a camera: from its start the game runs at a fixed capture rate and every
// frame the camera renders within `lastTime` seconds is written as frame0000.png, frame0001.png, ...
// Frames are written only inside the application's persistent data folder.
class CaptureScreen : public Behaviour {
    QELT_OBJECT(CaptureScreen)
public:
    static constexpr const char* kAdditiveCaptureShader = "Hidden/KX2/ParticlesCapture/Additive";
    static constexpr const char* kAlphaBlendCaptureShader = "Hidden/KX2/ParticlesCapture/AlphaBlend";

    std::string savePath;
    std::int32_t frameRate = 60;
    float lastTime = 0.0f;

    // The folder frames go to: `savePath` (relative to the persistent data folder) or its
    // "EffectCaptures" folder; empty when `savePath` leads outside the data folder.
    std::string SavePath() const;
    // Switches the particle materials of the active scene to their capture variants.
    void ChangeMaterials();
    // `lastTime` = the longest animation clip length among the scene's animators.
    void CalculateEffectTime();

    // The number the next frame file gets.
    int nextFrame() const noexcept { return static_cast<int>(_idx); }

    ~CaptureScreen() override;

protected:
    void start() override;
    void onDestroy() override;

private:
    void capture();
    void detach();

    float _startTime = 0.0f;
    float _idx = 0.0f;
    std::shared_ptr<Texture2D> _texture;
    std::shared_ptr<RenderTexture> _target;
    Ref<Camera> _camera;
    EventToken _postRender{};
    bool _refused = false;
};

}  // namespace qelt
