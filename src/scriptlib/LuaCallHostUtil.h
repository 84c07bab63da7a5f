#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Bytes.h"
#include "engine/core/Routine.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/physics/RaycastHit.h"
#include "engine/render/RenderBuffer.h"
#include "engine/render/RenderTargetIdentifier.h"
#include "engine/ui/RaycastResult.h"

namespace qelt {

class Animation;
class Camera;
class CommandBuffer;
class Component;
class GameObject;
class Material;
class RectTransform;
class TextAsset;
class Texture2D;
class Texture3D;
class Toggle;
class ToggleGroup;
class Transform;
class VideoPlayer;
class Object;

// Operations that are awkward, slow or impossible for the scripts against the engine's object
// model: ray casts into a reused buffer, hierarchy building, recursive layer changes, matrix and
// frustum maths for the custom renderers, typed output arrays. Its only state is the shared hit
// buffer and the cached frustum planes. Main thread only.
class LuaCallHostUtil {
public:
    // ---- ray casts
    static bool Raycast(const Ray& ray, RaycastHit& hit);
    static bool RaycastLayerMask(const Ray& ray, std::int32_t layerMask, RaycastHit& hit);
    // hitPos is the hit point, or the zero vector when nothing is hit.
    static bool Raycast(const Vector3& origin, const Vector3& direction, Vector3& hitPos, float maxDistance,
                        std::int32_t layerMask);
    // Gives _raycastHits `count` records unless it already has exactly that many.
    static void InitRaycastHitArray(std::int32_t count);
    // Fills _raycastHits from the front (records behind count are stale) and returns it; throws
    // std::logic_error while there is no buffer.
    static std::vector<RaycastHit>& RaycastAllNonAlloc(const Vector3& origin, const Vector3& direction,
                                                       float maxDistance, std::int32_t layerMask,
                                                       std::int32_t& count);
    // Every interface element under the pointer, in the current event system's order.
    static std::vector<RaycastResult> UIRaycastAll();

    // ---- hierarchy and components
    static void SetLayer(GameObject* object, std::int32_t layer);
    static void SetLayer(Transform* transform, std::int32_t layer);
    static GameObject* AddChild(GameObject* parent, GameObject* prefab, bool isRect, bool changeLayer);
    static GameObject* AddChild(Transform* parent, GameObject* prefab, bool isRect, bool changeLayer);
    static void SetParentAndAlign(GameObject* child, GameObject* parent, bool isRect, bool changeLayer);
    static void SetParentAndAlign(Transform* child, GameObject* parent, bool isRect);
    static void RemoveChild(GameObject* parent);
    static void RemoveChild(Transform* parent);
    static Toggle* GetCurrToggle(ToggleGroup* group);
    static RectTransform* GetRectTransform(GameObject* object);
    static Component* AddMissingComponent(GameObject* object, const std::string& type);
    static Component* FindChildComponent(Transform* parent, const std::string& path, const std::string& type);
    static GameObject* FindChildSceneObject(Transform* parent, const std::string& path);
    // Unchecked forms: the path must lead to an object (std::invalid_argument otherwise).
    static Component* FComp(Transform* parent, const std::string& path, const std::string& type);
    static GameObject* FGO(Transform* parent, const std::string& path);
    static Vector3 GetValue(const std::vector<Vector3>& list, std::int32_t index);
    static void HandlePrefabLangReplace(GameObject* object);

    // ---- strings, bytes and arrays
    // By character code, one by one: negative, 0 or positive.
    static std::int32_t StringCompare(const std::string& version1, const std::string& version2);
    static std::string StringToLower(const std::string& text);
    static std::string StringToUpper(const std::string& text);
    // Throws std::invalid_argument for an encoding without a converter.
    static Bytes ConvertStringToBytes(const std::string& text, const std::string& encoding);
    static std::vector<Vector3> GetVector3Array(std::int32_t length);
    static std::vector<Plane> GetPlaneArray(std::int32_t length);
    static std::vector<Matrix4x4> GetMatrixArray(std::int32_t length);
    static Bytes Texture2DEncodeToJPG(const std::shared_ptr<Texture2D>& texture);
    static Bytes Texture2DEncodeToPNG(const std::shared_ptr<Texture2D>& texture);
    // A size³ volume of single-byte alpha texels from the asset's bytes; null (an error on the
    // console) when the asset is missing or its size is not size³.
    static std::shared_ptr<Texture3D> NoiseFileToBytes(const std::shared_ptr<TextAsset>& obj,
                                                       std::int32_t size);

    // ---- rendering maths and render targets
    static Matrix4x4 CalculateReflectionMatrix(const Vector4& plane);
    static float sgn(float a);
    static void CalculateObliqueMatrix(Matrix4x4& projection, const Vector4& clipPlane);
    static bool TestPlanesAABB(Camera* camera, const Bounds& bounds);
    static void CalculateLightCameraFrustom(Camera* lightCamera, const Vector3* nearCorners,
                                            const Vector3* farCorners, Vector3* lightNearCorners,
                                            Vector3* lightFarCorners);
    static void CalculateFrustumCornersWorld(Camera* camera, const Vector3* localCorners,
                                             Vector3* worldCorners);
    static Matrix4x4 OffsetVPMatrix(Camera* camera, bool renderIntoTexture, const Matrix4x4& offsetMatrix);
    static void ClearTargetBuffers(Camera* camera);
    // Several colour buffers and one depth buffer for the camera; std::invalid_argument when they
    // cannot be drawn into together (sizes, kinds, the device's colour target count).
    static void SetTargetBuffers(Camera* camera, const std::vector<RenderBuffer>& colorBuffers,
                                 const RenderBuffer& depthBuffer);
    // Records a set-render-target command with several colour targets and one depth target.
    static void SetCmdTargetBuffers(const std::shared_ptr<CommandBuffer>& commandBuffer,
                                    const std::vector<RenderTargetIdentifier>& colorTargets,
                                    const RenderTargetIdentifier& depthTarget);
    // Records a full-screen copy from source to destination through the material's pass.
    static void Blit(const std::shared_ptr<CommandBuffer>& commandBuffer,
                     const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                     const std::shared_ptr<Material>& material, std::int32_t pass);

    // ---- other
    // Queues the named clip after the current one and everything queued before it.
    static void PlayQueuedNoReturn(Animation* animation, const std::string& name);
    // Ends the process at once; asks the engine to quit when that fails.
    static void ExitApp();
    using CdnCallback = std::function<void(std::int32_t, const std::string&, const std::string&)>;
    using LocalCdnCallback = std::function<void(std::int32_t, const std::string&)>;
    static void GetCDNFilterString(const std::string& url, CdnCallback callback, const std::string& savePath,
                                   const std::string& eTag);
    static void GetLocalCDNFilterString(const std::string& savePath, LocalCdnCallback callback);

    // ---- video players and editor assets
    using VideoPlayerHandler = std::function<void(VideoPlayer*)>;
    using VideoErrorHandler = std::function<void(VideoPlayer*, std::string)>;
    // Removing finds a script's handler by the function it wraps; std::invalid_argument for no player.
    static void AddVideoPlayerLoopPointReached(VideoPlayer* player, VideoPlayerHandler handler);
    static void RemoveVideoPlayerLoopPointReached(VideoPlayer* player, const VideoPlayerHandler& handler);
    static void AddVideoPlayerErrorReceived(VideoPlayer* player, VideoErrorHandler handler);
    static void RemoveVideoPlayerErrorReceived(VideoPlayer* player, const VideoErrorHandler& handler);
    // A device build has no editor assets: the routine's first step hands the callable nothing and
    // the routine ends; the path is not used.
    static Routine EditorLoadAsset(std::string path, std::function<void(Object*)> callback);

    static inline std::vector<RaycastHit> _raycastHits;
    static inline bool IsDirty = true;
    static inline std::array<Plane, 6> planes{};
};

}  // namespace qelt
