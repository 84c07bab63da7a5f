/*
 * Prepares what a cone-shaped light shaft needs for drawing: the noise texture, the cone mesh, a
 * property block and two command buffers per camera. The drawing itself is handed to a script
 * function through onWillRenderObject, and the reflection table at the end exposes the parameters
 * and helpers by name. Command buffers are made when a camera first asks for them and stay
 * attached until RemoveCommandBuffers runs, at the latest in onDestroy.
 */
#include "src/scene/VolumeLight.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Texture3D.h"
#include "src/scene/SceneResources.h"

namespace qelt {

void VolumeLight::LoadIfNeeded() {
    // A failed load leaves _noiseTex null, so the next call tries again.
    if (_noiseTex || !NoiseEnable) return;
    const std::optional<Bytes> bytes = SceneResources::LoadBytes(NoiseResource);
    // The texture is the component's own: it is named so tools can tell it from scene assets.
    _noiseTex = LoadTexture3D(bytes ? &*bytes : nullptr, NoiseSize);
    if (_noiseTex) _noiseTex->setName("VolumeLight Noise3D");
}

// Rebuilds the mesh from the current Length and Angle, so call it again after changing either. The
// apex sits at the local origin and the cone opens along forward.
void VolumeLight::CreateMesh() {
    MeshFilter* holder = getComponent<MeshFilter>();
    if (!holder) holder = gameObject()->addComponent<MeshFilter>();
    std::vector<Vector3> vertices;
    vertices.reserve(2 + ConeSides);
    vertices.push_back(Vector3::zero);
    const Vector3 base = Vector3::forward * Length;
    vertices.push_back(base);
    // Angle lies between the axis and the side, so it is half the full opening: 20 degrees and a
    // Length of 1 give a radius of about 0.364.
    const float radius = std::tan(static_cast<float>(Angle) * Mathf::Deg2Rad) * Length;
    // The 20-degree step closes the circle only with 18 sides (18 * 20 = 360); changing ConeSides
    // means changing the step too.
    for (int side = 0; side < ConeSides; ++side)
        vertices.push_back(base + Quaternion::angleAxis(20.0f * static_cast<float>(side), Vector3::forward) *
                                      Vector3::up * radius);
    std::vector<std::uint32_t> triangles;
    triangles.reserve(6 * ConeSides);
    for (std::uint32_t i = 2; i < 2 + ConeSides; ++i) {
        // Rim vertices are numbers 2 to 19, so the last side wraps from 19 back to 2.
        const std::uint32_t j = i + 1 < 2 + ConeSides ? i + 1 : 2;
        // The side and base triangles run along their shared rim edge in opposite directions,
        // which keeps the winding consistent over the closed cone.
        triangles.insert(triangles.end(), {0, j, i, i, j, 1});
    }
    std::shared_ptr<Mesh> mesh = holder->sharedMesh();
    if (mesh) {
        // Refills the existing mesh in place, so everything else that shares it sees the new cone.
        mesh->clear();
    } else {
        mesh = std::make_shared<Mesh>();
        holder->setSharedMesh(mesh);
    }
    mesh->setVertices(std::move(vertices));
    mesh->setTriangles(std::move(triangles));
}

void VolumeLight::RemoveCommandBuffers() {
    for (auto& [camera, lists] : _dic)
        if (Camera* c = camera.get()) {
            c->removeCommandBuffer(CameraEvent::BeforeImageEffects, lists[1]);
            c->removeCommandBuffer(CameraEvent::BeforeImageEffects, lists[0]);
        }
    _dic.clear();
}

std::shared_ptr<Texture3D> VolumeLight::LoadTexture3D(const Bytes* textData, int size) {
    return Texture3D::noiseCube(textData, size);
}

MaterialPropertyBlock& VolumeLight::Prop() {
    if (!_propCache) _propCache.emplace();
    return *_propCache;
}

// The reference points into _dic, so a later call that adds a camera, or RemoveCommandBuffers, can
// invalidate it; copy the pointers to keep them. A null camera gets two null pointers and no
// entry.
const std::array<std::shared_ptr<CommandBuffer>, 2>& VolumeLight::CommandBuffersFor(Camera* camera) {
    static const std::array<std::shared_ptr<CommandBuffer>, 2> none{};
    if (!camera) return none;
    auto found =
        std::find_if(_dic.begin(), _dic.end(), [camera](const auto& e) { return e.first == camera; });
    if (found != _dic.end()) return found->second;
    std::array<std::shared_ptr<CommandBuffer>, 2> lists{std::make_shared<CommandBuffer>("VolumeLight"),
                                                        std::make_shared<CommandBuffer>("VolumeLight Post")};
    camera->addCommandBuffer(CameraEvent::BeforeImageEffects, lists[0]);
    camera->addCommandBuffer(CameraEvent::BeforeImageEffects, lists[1]);
    return _dic.emplace_back(camera, std::move(lists)).second;
}

void VolumeLight::onWillRenderObject(Component*) {
    CallOnWillRenderObject(luaFuncName);
}

void VolumeLight::onValidate() {
    Length = std::max(Length, 1.0f);
    LuaBehaviour::onValidate();
}

void VolumeLight::onDestroy() {
    // Cameras outlive the light: their lists must not keep drawing a shaft that is gone.
    RemoveCommandBuffers();
    LuaBehaviour::onDestroy();
}

QELT_REFLECT(VolumeLight) {
    cls.base<LuaBehaviour>();
    cls.component();
    cls.field("Length", &VolumeLight::Length);
    cls.field("Angle", &VolumeLight::Angle);
    cls.field("LightColor", &VolumeLight::LightColor);
    cls.field("InnerRate", &VolumeLight::InnerRate);
    cls.field("NoiseEnable", &VolumeLight::NoiseEnable);
    cls.field("NoiseScale", &VolumeLight::NoiseScale);
    cls.field("NoiseVelocity", &VolumeLight::NoiseVelocity);
    cls.field("NoiseIntensity", &VolumeLight::NoiseIntensity);
    cls.field("Others", &VolumeLight::Others);
    cls.field("IsShowGizmos", &VolumeLight::IsShowGizmos);
    cls.field("_mat", &VolumeLight::_mat);
    cls.field("_matPost", &VolumeLight::_matPost);
    cls.field("_matCopy", &VolumeLight::_matCopy);
    cls.field("_fullscreenTriangle", &VolumeLight::_fullscreenTriangle);
    cls.property("_noiseTex", [](const VolumeLight& v) { return v.noiseTexture(); });
    cls.property("Prop", [](VolumeLight& v) { return &v.Prop(); });
    cls.method("LoadIfNeeded", &VolumeLight::LoadIfNeeded);
    cls.method("CreateMesh", &VolumeLight::CreateMesh);
    cls.method("RemoveCommandBuffers", &VolumeLight::RemoveCommandBuffers);
    // Returns a copy of the two shared pointers, which stays valid when _dic grows or is cleared.
    cls.method("CommandBuffersFor", [](VolumeLight& v, Camera* camera) {
        const auto& lists = v.CommandBuffersFor(camera);
        return std::vector<std::shared_ptr<CommandBuffer>>(lists.begin(), lists.end());
    });
    cls.staticMethod("LoadTexture3D", [](const Bytes& textData, int size) {
        return VolumeLight::LoadTexture3D(&textData, size);
    });
}

}  // namespace qelt
