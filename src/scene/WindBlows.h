#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/assets/Bytes.h"
#include "engine/core/Object.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/render/CullingGroup.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "src/luahost/LuaBehaviour.h"
#include "src/scene/TileData.h"

namespace qelt {

class Camera;
class CommandBuffer;
class ComputeBuffer;
class Material;
class Mesh;

// A field of grass drawn from one packed tile block: tiles are decoded when first seen and near,
// the visibility group says which tiles the camera sees, and the draws of all visible tiles that
// share a mesh and material are merged into instanced batches of 1023 (or into GPU buffers drawn
// indirectly) in a command list attached to the camera. Recording happens only when visibility or
// the drawing mode changes. Scripts drive it all.
class WindBlows : public LuaBehaviour {
    QELT_OBJECT(WindBlows)
public:
    WindBlows() = default;

    std::int32_t PatchX = 5;
    float ViewDistance = 0.0f;
    std::vector<std::shared_ptr<Mesh>> Meshes;
    std::vector<std::shared_ptr<Material>> Materials;
    Bytes TileDatas;
    float SizeX = 0.0f;
    float SizeZ = 0.0f;
    float WindDirAngle = 0.0f;
    float WindSpeed = 1.0f;
    float WaveLength = 30.0f;
    float WaveIntensity = 0.5f;
    float DistortionFreqX = 5.0f;
    float DistortionFreqZ = 2.37f;
    float DistortionIntensity = 0.11f;
    std::int32_t GrassLayer = 0;
    bool isUpdate = false;

    void Init();
    void CheckVisible(Camera* camera);
    void SetIndirectMaterials(std::vector<std::shared_ptr<Material>> mats);
    void SetIsUseIndirect(bool isUseIndirect);
    void HideAll();
    void RefreshNatureProperties() {}

    // ---- state the scripts do not see, read by tools and tests ----
    const std::vector<TileData>& tiles() const noexcept { return _tiles; }
    const std::shared_ptr<CommandBuffer>& commandBuffer() const noexcept { return _commandBuffer; }
    Camera* currentCamera() const { return _currentCamera.get(); }
    CullingGroup* cullingGroup() const noexcept { return cull.get(); }
    const std::map<std::uint16_t, std::shared_ptr<ComputeBuffer>>& computeBuffers() const noexcept {
        return _dicComputeBuffers;
    }
    const std::map<std::uint16_t, std::shared_ptr<ComputeBuffer>>& argsBuffers() const noexcept {
        return _dicArgsBuffers;
    }
    int patchZ() const noexcept { return _patchZ; }
    const Vector3& realPatchSize() const noexcept { return _realPatchSize; }
    // Whether the indirect path is taken now: wanted, and the device runs compute shaders.
    bool usesIndirect() const;

    // The visibility callback.
    void StateChange(const CullingGroupEvent& ev);

protected:
    void onDestroy() override;

private:
    void InitTileData(TileData& itemTile);
    void CreateCullGroup(Camera* camera);
    void ReleaseComputeBuffers();
    bool takesPart(const TileData& tile, const Vector3& eye) const;
    void recordInstanced(std::uint16_t key, const std::vector<Matrix4x4>& matrices, int count);
    void recordIndirect();

    std::int32_t _patchX = 5;
    std::int32_t _patchZ = 5;
    Vector3 _realPatchSize;
    std::vector<TileData> _tiles;
    bool _inited = false;
    MaterialPropertyBlock _materialPropertyBlock;
    std::shared_ptr<CommandBuffer> _commandBuffer;
    Ref<Camera> _currentCamera;
    std::array<std::uint32_t, 5> _args{};
    std::unique_ptr<CullingGroup> cull;
    std::map<std::uint16_t, std::vector<Matrix4x4>> _dic;
    std::map<std::uint16_t, std::shared_ptr<ComputeBuffer>> _dicComputeBuffers;
    std::map<std::uint16_t, std::shared_ptr<ComputeBuffer>> _dicArgsBuffers;
    std::map<std::uint16_t, std::int32_t> _lenDic;
    std::map<std::uint16_t, std::int32_t> _indexDic;
    bool _isUseIndirect = false;
    std::vector<std::shared_ptr<Material>> _indirectMats;
};

}  // namespace qelt
