/*
 * Draws a tiled field of instanced meshes through one command list attached to a camera. Init
 * reads the tile headers and must succeed in running before CheckVisible does anything; the first
 * CheckVisible then attaches the list and builds the culling group. The group's callback,
 * StateChange, marks tiles seen or unseen and raises isUpdate, and the next CheckVisible records
 * the list anew. Recording either merges matrices into batches in _dic or fills compute buffers in
 * recordIndirect, and both ways count instances per mesh and material key in _lenDic.
 */
#include "src/scene/WindBlows.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/ComputeBuffer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "src/diagnostics/Log.h"
#include "src/scene/TileBlockReader.h"

namespace qelt {

namespace {
constexpr int BatchSize = CommandBuffer::MaxInstances;
constexpr int MatrixStride = 64;
}  // namespace

void WindBlows::Init() {
    if (TileDatas.empty()) return;
    _materialPropertyBlock.clear();
    _patchX = PatchX;
    // Side of one patch before the transform's scale: SizeX 50 over PatchX 5 gives 10. A zero
    // becomes 1, since SizeZ is divided by it below.
    float edge = PatchX != 0 ? SizeX / static_cast<float>(PatchX) : 0.0f;
    if (edge == 0.0f) {
        Log::Error("patchSizeOrigin为0");
        edge = 1.0f;
    }
    // SizeZ 35 with an edge of 10 gives 3 whole patches plus 1, so 4; an exact 30 gives 4 as well.
    _patchZ = static_cast<std::int32_t>(SizeZ / edge) + 1;

    GameObject* self = gameObject();
    // Runs from the last child down, so removing one does not shift the indices still to be
    // visited.
    for (std::size_t i = self->childCount(); i-- > 0;) destroyImmediate(self->childAt(i));

    _realPatchSize = transform()->lossyScale() * edge;
    if (_realPatchSize.x == 0.0f) {
        Log::Error("patchSize.x为0");
        _realPatchSize.x = 1.0f;
    }
    if (_realPatchSize.z == 0.0f) {
        Log::Error("patchSize.z为0");
        _realPatchSize.z = 1.0f;
    }

    // A block that contradicts its own sizes draws nothing rather than reading past its end.
    std::string error;
    if (!TileBlockReader::readHeaders(TileDatas, _tiles, error)) Log::Error("WindBlows: " + error);
    _dic.clear();
    _lenDic.clear();
    _indexDic.clear();
    // An existing list is emptied rather than replaced, because a camera may already hold this
    // same object.
    if (!_commandBuffer) _commandBuffer = std::make_shared<CommandBuffer>("WindBlows");
    _commandBuffer->clear();
    _inited = true;
}

void WindBlows::InitTileData(TileData& itemTile) {
    TileBlockReader::decodeInstances(TileDatas, itemTile);
}

void WindBlows::StateChange(const CullingGroupEvent& ev) {
    if (ev.index < 0 || static_cast<std::size_t>(ev.index) >= _tiles.size()) return;
    _tiles[static_cast<std::size_t>(ev.index)].v = ev.isVisible ? 1 : 0;
    isUpdate = true;
}

void WindBlows::CreateCullGroup(Camera* camera) {
    if (cull) return;
    cull = std::make_unique<CullingGroup>();
    cull->setTargetCamera(camera);
    std::vector<BoundingSphere> spheres;
    spheres.reserve(_tiles.size());
    // Sphere i belongs to tile i: StateChange applies the event's index directly to _tiles, so
    // this order must hold.
    for (const TileData& tile : _tiles) spheres.push_back({tile.pos, _realPatchSize.x * 0.5f});
    cull->setBoundingSpheres(std::move(spheres));
    cull->setBoundingSphereCount(static_cast<int>(_tiles.size()));
    cull->onStateChanged = [this](const CullingGroupEvent& ev) { StateChange(ev); };
}

bool WindBlows::usesIndirect() const {
    GraphicsDevice* device = GraphicsDevice::current();
    return _isUseIndirect && device != nullptr && device->supportsComputeShaders();
}

bool WindBlows::takesPart(const TileData& tile, const Vector3& eye) const {
    // ViewDistance is compared with a squared distance: 2500 admits tiles less than 50 units away,
    // and the default 0 admits none.
    return tile.v == 1 && (tile.pos - eye).sqrMagnitude() < ViewDistance;
}

// The key holds the mesh index in its high byte and the material index in its low byte: mesh 2
// with material 3 is 2 * 256 + 3 = 515, and 515 >> 8 gives 2 again. This holds only while the
// material index stays below 256.
void WindBlows::recordInstanced(std::uint16_t key, const std::vector<Matrix4x4>& matrices, int count) {
    // Tables are script data that may be shorter than the block's bytes ask for: such draws are left out.
    const std::size_t mesh = key >> 8, mat = key & 0xFF;
    if (count < 1 || mesh >= Meshes.size() || mat >= Materials.size() || !Meshes[mesh] || !Materials[mat])
        return;
    // 2500 instances become draws of 1023, 1023 and 454.
    for (int first = 0; first < count; first += BatchSize) {
        const int n = std::min(BatchSize, count - first);
        if (first == 0) {
            _commandBuffer->drawMeshInstanced(Meshes[mesh], 0, Materials[mat], 0, matrices, n);
        } else {
            // Only a draw call above the per-draw limit gets here; it is split rather than refused.
            std::vector<Matrix4x4> part(matrices.begin() + first, matrices.begin() + first + n);
            _commandBuffer->drawMeshInstanced(Meshes[mesh], 0, Materials[mat], 0, part, n);
        }
    }
}

void WindBlows::CheckVisible(Camera* camera) {
    if (!_inited || !isActiveAndEnabled() || camera == nullptr) return;
    if (!_currentCamera) {
        _currentCamera = camera;
        camera->addCommandBuffer(CameraEvent::BeforeSkybox, _commandBuffer);
    }
    CreateCullGroup(camera);
    // Without a change of visibility or mode the earlier recording stays in place, and the
    // distance test is not repeated either.
    if (!isUpdate) return;
    isUpdate = false;
    const Vector3 eye = camera->transform()->position();
    _commandBuffer->clear();
    const bool indirect = usesIndirect();

    for (TileData& tile : _tiles) {
        if (!takesPart(tile, eye)) continue;
        InitTileData(tile);
        for (DrawCall& dc : tile.drawcalls) {
            const auto key = static_cast<std::uint16_t>(dc.mesh * 256 + dc.mat);
            if (indirect) {
                // Only the sum is taken here; recordIndirect needs each key's total before it can
                // create a buffer of that size.
                _lenDic[key] += dc.num;
                continue;
            }
            const int length = static_cast<int>(dc.matrices.size());
            if (length >= BatchSize) {
                recordInstanced(key, dc.matrices, length);
                continue;
            }
            // One look-up per map and draw call: this loop runs for every draw call of every visible tile.
            auto [found, fresh] = _dic.try_emplace(key);
            int& pendingLength = _lenDic[key];
            auto& batch = found->second;
            // A batch gets its full 1023 slots once and keeps that size; only _lenDic tells how
            // many are in use.
            if (fresh) {
                batch.resize(BatchSize);
                std::copy(dc.matrices.begin(), dc.matrices.end(), batch.begin());
                pendingLength = length;
                continue;
            }
            const int d = pendingLength;
            const int g = d + length;
            // With 1000 pending and 100 new, g is 1100 and head is 23: those fill slots 1000 to
            // 1022, the full batch is recorded, and the other 77 start the next one. A sum of
            // exactly 1023 takes the other branch and waits; a later draw call then finds head 0
            // and flushes it. The batch is overwritten right after recording, so the recorded draw
            // must not depend on it any longer.
            if (g >= BatchSize + 1) {
                const int head = BatchSize - d;
                std::copy(dc.matrices.begin(), dc.matrices.begin() + head, batch.begin() + d);
                recordInstanced(key, batch, BatchSize);
                std::copy(dc.matrices.begin() + head, dc.matrices.end(), batch.begin());
                pendingLength = g - BatchSize;
            } else {
                std::copy(dc.matrices.begin(), dc.matrices.end(), batch.begin() + d);
                pendingLength = g;
            }
        }
    }

    if (indirect) recordIndirect();

    // Records what is left in each batch. After recordIndirect the counts are already 0, so
    // batches kept from earlier direct recordings are skipped. The storage stays, and the zeroed
    // count restarts the next recording at slot 0.
    for (auto& [key, batch] : _dic) {
        recordInstanced(key, batch, _lenDic[key]);
        _lenDic[key] = 0;
    }
}

void WindBlows::recordIndirect() {
    // Buffers are made anew for each recording, as totals change with the visible tiles. A key
    // with a total of 0 ends up without one.
    for (auto& [key, total] : _lenDic) {
        auto found = _dicComputeBuffers.find(key);
        if (found != _dicComputeBuffers.end()) {
            found->second->release();
            _dicComputeBuffers.erase(found);
        }
        if (total > 0) _dicComputeBuffers[key] = std::make_shared<ComputeBuffer>(total, MatrixStride);
        _indexDic[key] = 0;
    }
    const Vector3 eye = _currentCamera ? _currentCamera->transform()->position() : Vector3();
    for (const TileData& tile : _tiles) {
        if (!takesPart(tile, eye)) continue;
        for (const DrawCall& dc : tile.drawcalls) {
            const auto key = static_cast<std::uint16_t>(dc.mesh * 256 + dc.mat);
            auto buffer = _dicComputeBuffers.find(key);
            if (buffer == _dicComputeBuffers.end() || dc.matrices.empty()) continue;
            const int count = static_cast<int>(dc.matrices.size());
            // Draw calls of 300 and 200 for one key go to offsets 0 and 300 of a buffer of 500.
            // Room was counted from dc.num but the copy follows matrices, so the two numbers must
            // agree.
            buffer->second->setData(dc.matrices.data(), _indexDic[key], count);
            _indexDic[key] += count;
        }
    }
    for (auto& [key, buffer] : _dicComputeBuffers) {
        auto length = _lenDic.find(key);
        if (length == _lenDic.end() || length->second < 1) continue;
        const int count = length->second;
        length->second = 0;
        // Looked up once for all fields, on first use rather than at static initialisation.
        static const int nameIdMatrixBuffer = Shader::propertyToID("_MatrixBuffer");
        _materialPropertyBlock.setBuffer(nameIdMatrixBuffer, buffer);
        auto& args = _dicArgsBuffers[key];
        if (!args)
            args = std::make_shared<ComputeBuffer>(1, ComputeBuffer::IndirectArgumentsStride,
                                                   ComputeBuffer::Type::IndirectArguments);
        const std::size_t mesh = key >> 8, mat = key & 0xFF;
        const Mesh::SubMesh sub = mesh < Meshes.size() && Meshes[mesh] && Meshes[mesh]->subMeshCount() > 0
                                      ? Meshes[mesh]->subMesh(0)
                                      : Mesh::SubMesh{};
        // The order indirect draws expect: index count, instance count, first index, base vertex,
        // first instance.
        _args = {static_cast<std::uint32_t>(sub.indexCount), static_cast<std::uint32_t>(count),
                 static_cast<std::uint32_t>(sub.indexStart), static_cast<std::uint32_t>(sub.baseVertex), 0};
        args->setData(_args.data(), 0, 1);
        if (mat < _indirectMats.size() && _indirectMats[mat] && mesh < Meshes.size() && Meshes[mesh])
            _commandBuffer->drawMeshInstancedIndirect(Meshes[mesh], 0, _indirectMats[mat], 0, args, 0,
                                                      &_materialPropertyBlock);
    }
}

void WindBlows::SetIndirectMaterials(std::vector<std::shared_ptr<Material>> mats) {
    _indirectMats = std::move(mats);
}

void WindBlows::SetIsUseIndirect(bool isUseIndirect) {
    _isUseIndirect = isUseIndirect;
    if (!isUseIndirect) ReleaseComputeBuffers();
    // The block may still refer to a released buffer, so it is emptied too. Raising isUpdate then
    // forces a recording in the new mode; with no camera yet, CheckVisible returns before clearing
    // the flag and a later call does the work.
    _materialPropertyBlock.clear();
    isUpdate = true;
    CheckVisible(_currentCamera.get());
}

void WindBlows::ReleaseComputeBuffers() {
    for (auto& [key, buffer] : _dicComputeBuffers) buffer->release();
    _dicComputeBuffers.clear();
    for (auto& [key, buffer] : _dicArgsBuffers) buffer->release();
    _dicArgsBuffers.clear();
}

// Forgetting the camera and the group makes the next CheckVisible attach the list and build a
// group again; _inited and the tiles stay as they are.
void WindBlows::HideAll() {
    if (Camera* camera = _currentCamera.get(); camera && _commandBuffer)
        camera->removeCommandBuffer(CameraEvent::BeforeSkybox, _commandBuffer);
    _currentCamera = Ref<Camera>();
    if (cull) cull->dispose();
    cull.reset();
    ReleaseComputeBuffers();
}

void WindBlows::onDestroy() {
    // The group's callback captures this, so the group must go before the component does.
    if (cull) cull->dispose();
    cull.reset();
    LuaBehaviour::onDestroy();
}

QELT_REFLECT(WindBlows) {
    cls.base<LuaBehaviour>();
    cls.component();
    cls.field("PatchX", &WindBlows::PatchX);
    cls.field("ViewDistance", &WindBlows::ViewDistance);
    cls.field("Meshes", &WindBlows::Meshes);
    cls.field("Materials", &WindBlows::Materials);
    cls.field("TileDatas", &WindBlows::TileDatas);
    cls.field("SizeX", &WindBlows::SizeX);
    cls.field("SizeZ", &WindBlows::SizeZ);
    cls.field("WindDirAngle", &WindBlows::WindDirAngle);
    cls.field("WindSpeed", &WindBlows::WindSpeed);
    cls.field("WaveLength", &WindBlows::WaveLength);
    cls.field("WaveIntensity", &WindBlows::WaveIntensity);
    cls.field("DistortionFreqX", &WindBlows::DistortionFreqX);
    cls.field("DistortionFreqZ", &WindBlows::DistortionFreqZ);
    cls.field("DistortionIntensity", &WindBlows::DistortionIntensity);
    cls.field("GrassLayer", &WindBlows::GrassLayer);
    cls.method("Init", &WindBlows::Init);
    cls.method("CheckVisible", &WindBlows::CheckVisible);
    cls.method("SetIndirectMaterials", &WindBlows::SetIndirectMaterials);
    cls.method("SetIsUseIndirect", &WindBlows::SetIsUseIndirect);
    cls.method("HideAll", &WindBlows::HideAll);
    cls.method("RefreshNatureProperties", &WindBlows::RefreshNatureProperties);
}

}  // namespace qelt
