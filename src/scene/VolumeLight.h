#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/assets/Bytes.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "src/luahost/LuaBehaviour.h"

namespace qelt {

class Camera;
class CommandBuffer;
class GameObject;
class Material;
class Mesh;
class Texture3D;

// A cone-shaped light shaft. The component keeps its parameters, builds the cone mesh and loads the
// 3D noise volume; the script manager behind luaFuncName draws it, with the two command lists it
// keeps per camera.
class VolumeLight : public LuaBehaviour {
    QELT_OBJECT(VolumeLight)
public:
    static constexpr const char* luaFuncName = "VolumeLightMgr.OnWillRenderObject";
    static constexpr const char* NoiseResource = "Shader/Noise3D/Noise3D_64x64x64";
    static constexpr int NoiseSize = 64;
    static constexpr int ConeSides = 18;

    VolumeLight() = default;

    float Length = 1.0f;
    std::int32_t Angle = 20;
    Color LightColor{1, 1, 1, 1};
    float InnerRate = 0.0f;
    bool NoiseEnable = false;
    float NoiseScale = 0.01f;
    Vector3 NoiseVelocity{-10, -5, 10};
    float NoiseIntensity = 1.0f;
    Ref<GameObject> Others;
    bool IsShowGizmos = false;

    // Materials and the full-screen triangle the script manager draws with; it sets them up.
    std::shared_ptr<Material> _mat;
    std::shared_ptr<Material> _matPost;
    std::shared_ptr<Material> _matCopy;
    std::shared_ptr<Mesh> _fullscreenTriangle;

    // Loads the built-in noise volume once, when noise is wanted.
    void LoadIfNeeded();
    // The cone: apex, base centre and 18 rim vertices; two triangles per side (fan and base).
    void CreateMesh();
    // Detaches every camera's two lists (second, then first) and forgets them.
    void RemoveCommandBuffers();
    // A size^3 single-channel volume from `textData` (x fastest, then y, then z); null with an error
    // on the console when the data is missing or not exactly size^3 bytes.
    static std::shared_ptr<Texture3D> LoadTexture3D(const Bytes* textData, int size);

    // The per-draw block the script manager fills, made on first use.
    MaterialPropertyBlock& Prop();
    // The two lists of `camera`, made and attached before its image effects the first time it asks.
    const std::array<std::shared_ptr<CommandBuffer>, 2>& CommandBuffersFor(Camera* camera);

    const std::shared_ptr<Texture3D>& noiseTexture() const noexcept { return _noiseTex; }
    std::size_t cameraCount() const noexcept { return _dic.size(); }

protected:
    void onWillRenderObject(Component* camera) override;
    void onValidate() override;
    void onDestroy() override;

private:
    std::shared_ptr<Texture3D> _noiseTex;
    // Few cameras ever draw one light, so a list searched by camera serves as the map.
    std::vector<std::pair<Ref<Camera>, std::array<std::shared_ptr<CommandBuffer>, 2>>> _dic;
    std::optional<MaterialPropertyBlock> _propCache;
};

}  // namespace qelt
