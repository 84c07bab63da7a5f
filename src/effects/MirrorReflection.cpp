/*
 * Records, for each camera, a command list that draws the cached renderers mirrored in this
 * object's surface into a square texture, and binds that texture to the surface's renderer.
 * UpdateCommandCache or SetCommandCache settles what can be drawn; AddCommandBuffer then computes
 * the mirrored matrices, culls the cache against their frustum and fills the camera's list. The
 * cameras share one texture and one set of culling planes. RemoveCommandBuffers detaches the lists
 * and shows black, after which the next AddCommandBuffer creates the texture again.
 */
#include "src/effects/MirrorReflection.h"

#include <algorithm>

#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/GeometryUtility.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "src/effects/EffectShaders.h"
#include "src/scriptlib/LuaCallHostUtil.h"

namespace qelt {

namespace {

const int kReflectionTex = Shader::propertyToID("_ReflectionTex");

// What a removed mirror shows: a stale reflection would be wrong, black is merely dark.
std::shared_ptr<Texture2D> blackTexture() {
    static const auto black = [] {
        auto t = std::make_shared<Texture2D>(1, 1, "Black");
        t->setPixel(0, 0, {0, 0, 0, 255});
        return t;
    }();
    return black;
}

}  // namespace

void MirrorReflection::mirroredMatrices(const Camera& cam, Matrix4x4& view, Matrix4x4& projection,
                                        std::array<Plane, 6>& planes) const {
    const Vector3 p = transform()->position();
    const Vector3 n = transform()->up();
    // The plane equation is zero for points on the surface: a mirror at height 2 facing up gives
    // (0, 1, 0, -2).
    const Vector4 plane(n.x, n.y, n.z, -Vector3::dot(n, p));
    const Matrix4x4 reflection = LuaCallHostUtil::CalculateReflectionMatrix(plane);
    // The reflection applies to world points before the camera's view does, so the order of this
    // product matters. With the mirror at height 2, a point at height 5 is seen at height -1.
    view = cam.worldToCameraMatrix() * reflection;
    // The oblique projection needs its clip plane in the mirrored view's space, so the surface
    // point and normal are carried there first.
    const Vector3 cp = view.multiplyPoint(p);
    const Vector3 cn = view.multiplyVector(n);
    const Vector4 clip(cn.x, cn.y, cn.z, -Vector3::dot(cp, cn));
    projection = cam.projectionMatrix();
    LuaCallHostUtil::CalculateObliqueMatrix(projection, clip);
    planes = GeometryUtility::calculateFrustumPlanes(projection * view);
}

void MirrorReflection::GetModifiedMatrix(Camera* cam, std::array<Plane, 6>& planes, CommandBuffer* cmd) {
    // On a null camera or command buffer the caller's planes are left untouched.
    if (Object::isNull(cam) || cmd == nullptr) return;
    Matrix4x4 view, projection;
    mirroredMatrices(*cam, view, projection, planes);
    cmd->setViewProjectionMatrices(view, projection);
}

std::shared_ptr<CommandBuffer> MirrorReflection::commandBufferFor(const Camera* cam) const {
    if (!_dic) return nullptr;
    for (const auto& [camera, list] : *_dic)
        if (camera.get() == cam) return list;
    return nullptr;
}

void MirrorReflection::AddCommandBuffer(Camera* cam) {
    if (Object::isNull(cam)) return;
    // An empty list still records the matrices, target, clear and culling; only a missing one stops here.
    Matrix4x4 view, projection;
    mirroredMatrices(*cam, view, projection, _planes);

    if (!_dic) _dic.emplace();
    std::shared_ptr<CommandBuffer> list = commandBufferFor(cam);
    if (list) {
        // A list already on the camera is emptied and refilled. Attaching it again would make the
        // camera run it twice.
        list->clear();
    } else {
        list = std::make_shared<CommandBuffer>("MirrorReflection");
        _dic->emplace_back(cam, list);
        cam->addCommandBuffer(CameraEvent::BeforeForwardAlpha, list);
    }
    // The target must exist before it is recorded below; it is missing at first and after
    // RemoveCommandBuffers.
    if (!_rtMirror) Resize();

    list->setViewProjectionMatrices(view, projection);
    list->setRenderTarget(_rtMirror);
    list->clearRenderTarget(true, true, Color(0, 0, 0, 0));
    // Mirroring reverses triangle winding, so without this the front faces would be culled. It is
    // switched back at the end for the camera's later draws.
    list->setInvertCulling(true);
    list->enableShaderKeyword("LIGHTMAP_ON");
    if (_commands) {
        for (const CommandCache& entry : *_commands) {
            Renderer* renderer = entry.renderer.get();
            // Skips destroyed renderers and those outside the mirrored frustum. The test uses the
            // bounds stored in the cache entry and the planes computed at the top of this method.
            if (renderer == nullptr || !GeometryUtility::testPlanesAABB(_planes, entry.bounds)) continue;
            list->setGlobalVector("qelt_LightmapST", entry.lightmapScaleOffset);
            list->drawRenderer(renderer, entry.mat, entry.subMeshIdx, entry.shaderPass);
        }
    }
    // The keyword is global: leaving it on would switch the camera's own draws to lightmapped variants.
    list->disableShaderKeyword("LIGHTMAP_ON");
    list->setInvertCulling(false);
}

void MirrorReflection::bindReflection(ShaderTexture texture) {
    // Looked up on first use, and again if the renderer found earlier has been destroyed.
    if (!_waterRenderer.get()) _waterRenderer = getComponent<Renderer>();
    if (!_mpb) _mpb.emplace();
    // The texture goes through a property block, so the material itself, which other renderers may
    // share, is not changed.
    _mpb->properties().setTexture(kReflectionTex, std::move(texture));
    if (Renderer* surface = _waterRenderer.get()) surface->setPropertyBlock(*_mpb);
}

void MirrorReflection::Resize() {
    EffectShaders::ensureRegistered();
    // Lists recorded earlier were given the previous texture, so AddCommandBuffer has to run again
    // for each camera after a resize.
    if (_rtMirror) _rtMirror->release();
    // Zero or negative sizes become a 1 by 1 texture.
    const int edge = std::max(1, static_cast<int>(TextureSize));
    _rtMirror =
        std::make_shared<RenderTexture>(edge, edge, 16, RenderTexture::Format::ARGB32, "MirrorReflection");
    bindReflection(ShaderTexture{nullptr, _rtMirror, nullptr});
}

void MirrorReflection::RemoveCommandBuffers() {
    if (_dic) {
        for (auto& [camera, list] : *_dic)
            if (Camera* c = camera.get()) c->removeCommandBuffer(CameraEvent::BeforeForwardAlpha, list);
        _dic->clear();
    }
    if (_rtMirror) {
        _rtMirror->release();
        _rtMirror.reset();
    }
    // Replaces the released texture in the property block, which would otherwise still refer to
    // it.
    bindReflection(ShaderTexture{blackTexture(), nullptr, nullptr});
}

void MirrorReflection::UpdateCommandCache() {
    // The first call builds one entry per filled material slot: a renderer with three slots, the
    // second empty, gives entries for submeshes 0 and 2. Scale 1 and offset 0 leave lightmap
    // coordinates as they are.
    if (!_commands) {
        std::vector<CommandCache> commands;
        commands.reserve(Renderers.size());
        for (const Ref<Renderer>& ref : Renderers) {
            Renderer* renderer = ref.get();
            if (renderer == nullptr) continue;
            const auto& materials = renderer->sharedMaterials();
            for (std::size_t j = 0; j < materials.size(); ++j)
                if (materials[j])
                    commands.push_back(CommandCache::make(renderer, materials[j], static_cast<int>(j),
                                                          Vector4(1.0f, 1.0f, 0.0f, 0.0f)));
        }
        _commands = std::move(commands);
        return;
    }
    // Later calls keep the existing entries, also those from SetCommandCache, and remake only the
    // ones whose material has switched shader. Changes made to Renderers since then are not picked
    // up.
    for (CommandCache& entry : *_commands) {
        if (!entry.mat || entry.mat->shader() == entry.shader) continue;
        entry =
            CommandCache::make(entry.renderer.get(), entry.mat, entry.subMeshIdx, entry.lightmapScaleOffset);
    }
}

void MirrorReflection::SetCommandCache(std::vector<CommandCache> commands) {
    _commands = std::move(commands);
}

void MirrorReflection::onWillRenderObject(Component*) {
    CallOnWillRenderObject(luaFuncName);
}

void MirrorReflection::onDestroy() {
    // Cameras outlive the mirror: their lists must not keep drawing for a surface that is gone.
    if (_dic) {
        for (auto& [camera, list] : *_dic)
            if (Camera* c = camera.get()) c->removeCommandBuffer(CameraEvent::BeforeForwardAlpha, list);
        _dic->clear();
    }
    LuaBehaviour::onDestroy();
}

QELT_REFLECT(MirrorReflection) {
    cls.base<LuaBehaviour>();
    cls.component();
    cls.field("Renderers", &MirrorReflection::Renderers);
    cls.field("TextureSize", &MirrorReflection::TextureSize);
    cls.field("Type", &MirrorReflection::Type);
    cls.method("Resize", &MirrorReflection::Resize);
    cls.method("SetCommandCache", &MirrorReflection::SetCommandCache);
    // Scripts get the planes back as the result rather than filling an array in place.
    cls.method("GetModifiedMatrix", [](MirrorReflection& m, Camera* cam, CommandBuffer* cmd) {
        // With a null camera or command buffer the script gets six default planes, not an empty
        // list.
        std::array<Plane, 6> planes{};
        m.GetModifiedMatrix(cam, planes, cmd);
        return std::vector<Plane>(planes.begin(), planes.end());
    });
    cls.method("AddCommandBuffer", &MirrorReflection::AddCommandBuffer);
    cls.method("RemoveCommandBuffers", &MirrorReflection::RemoveCommandBuffers);
    cls.method("UpdateCommandCache", &MirrorReflection::UpdateCommandCache);
}

}  // namespace qelt
