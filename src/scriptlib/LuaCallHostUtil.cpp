/*
 * Gives Lua scripts one static class of engine helpers: ray casts, hierarchy edits, string and
 * array conversion, camera maths, downloads and video events. Scripts reach it through the
 * registration block at the end, where typed functions are bound directly and those that fill
 * arrays, return several values or accept any Lua value go through hand-written functions on the
 * Lua stack. Two pieces of state outlive a call: the ray-hit buffer, which must be sized before
 * the non-allocating query is used, and the cached frustum planes, which are recomputed only while
 * IsDirty is set. Null handling differs by function: some return quietly, others throw.
 */
#include "src/scriptlib/LuaCallHostUtil.h"

#include <lauxlib.h>
#include <lua.h>
#include <signal.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "engine/anim/Animation.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObjectCloner.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/EventTraits.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/GeometryUtility.h"
#include "engine/render/Material.h"
#include "engine/render/Texture3D.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/video/VideoPlayer.h"
#include "lua/RawMethods.h"
#include "lua/Stack.h"
#include "src/launcher/LangUtil.h"
#include "src/launcher/UpdateWork.h"
#include "src/scriptlib/PhysicsRayExtend.h"

namespace qelt {

// ---- ray casts

bool LuaCallHostUtil::Raycast(const Ray& ray, RaycastHit& hit) {
    // Same contract as RaycastLayerMask: the caller's hit is written only when something is
    // struck.
    return RaycastLayerMask(ray, PhysicsRayExtend::kDefaultLayers, hit);
}

bool LuaCallHostUtil::RaycastLayerMask(const Ray& ray, std::int32_t layerMask, RaycastHit& hit) {
    // A fresh record tells a hit from a miss even when the caller's record holds an older hit.
    RaycastHit found;
    PhysicsRayExtend::Raycast(ray, found, PhysicsRayExtend::kInfinity, layerMask);
    // The collider decides between hit and miss. On a miss the function returns before the
    // assignment below, so the caller's record keeps whatever it held.
    if (!found.collider.get()) return false;
    hit = found;
    return true;
}

bool LuaCallHostUtil::Raycast(const Vector3& origin, const Vector3& direction, Vector3& hitPos,
                              float maxDistance, std::int32_t layerMask) {
    RaycastHit hit;
    PhysicsRayExtend::Raycast(origin, direction, hit, maxDistance, layerMask);
    const bool found = hit.collider.get() != nullptr;
    // Unlike the Ray overloads, a miss does overwrite the output, with zero. A real hit at the
    // origin gives the same position, so callers must test the return value and not hitPos.
    hitPos = found ? hit.point : Vector3::zero;
    return found;
}

// Sizes the shared buffer that RaycastAllNonAlloc fills. A negative count is treated as 0, which
// leaves the buffer empty and makes that query throw. Asking for the current size again keeps the
// old entries. A new size assigns into the same vector object, so its address, which
// raycastAllNonAllocFunction hands to Lua, does not change.
void LuaCallHostUtil::InitRaycastHitArray(std::int32_t count) {
    const auto wanted = static_cast<std::size_t>(std::max(0, count));
    if (_raycastHits.size() != wanted) _raycastHits = std::vector<RaycastHit>(wanted);
}

// Returns the shared buffer itself, not a copy, so the next query overwrites the results of this
// one. The number of hits travels separately in count, because the vector keeps its full size
// whatever the query finds; read entries only below count.
std::vector<RaycastHit>& LuaCallHostUtil::RaycastAllNonAlloc(const Vector3& origin, const Vector3& direction,
                                                             float maxDistance, std::int32_t layerMask,
                                                             std::int32_t& count) {
    if (_raycastHits.empty()) throw std::logic_error("RaycastAllNonAlloc needs InitRaycastHitArray first");
    count = PhysicsRayExtend::RaycastNonAlloc(origin, direction, _raycastHits, maxDistance, layerMask);
    return _raycastHits;
}

std::vector<RaycastResult> LuaCallHostUtil::UIRaycastAll() {
    std::vector<RaycastResult> results;
    EventSystem* system = EventSystem::current();
    // Without an active event system there is nothing to ask, and the caller gets an empty list
    // instead of an error.
    if (!system) return results;
    auto pointer = std::make_shared<PointerEventData>(system);
    const Vector3 mouse = Input::current().mousePosition();
    pointer->position = Vector2(mouse.x, mouse.y);
    system->raycastAll(pointer, results);
    return results;
}

// ---- hierarchy and components

void LuaCallHostUtil::SetLayer(GameObject* object, std::int32_t layer) {
    // Tests the plain pointer, which also makes the recursion tolerate an empty child slot.
    if (!object) return;
    object->setLayer(layer);
    for (std::size_t i = 0; i < object->childCount(); ++i) SetLayer(object->childAt(i), layer);
}

void LuaCallHostUtil::SetLayer(Transform* transform, std::int32_t layer) {
    if (transform) SetLayer(transform->gameObject(), layer);
}

// Clones the prefab and hands the clone to SetParentAndAlign. With a null parent that call does
// nothing, so the clone is still returned, unparented and with its own layer and pose; only a null
// prefab gives a null result.
GameObject* LuaCallHostUtil::AddChild(GameObject* parent, GameObject* prefab, bool isRect, bool changeLayer) {
    if (Object::isNull(prefab)) return nullptr;
    GameObject* instance = SceneObjectCloner::clone(*prefab);
    SetParentAndAlign(instance, parent, isRect, changeLayer);
    return instance;
}

GameObject* LuaCallHostUtil::AddChild(Transform* parent, GameObject* prefab, bool isRect, bool changeLayer) {
    return AddChild(parent ? parent->gameObject() : nullptr, prefab, isRect, changeLayer);
}

namespace {
// Steps 2 to 5 of aligning a child under its parent; the layer step is the caller's.
void alignUnder(Transform& child, GameObject& parent, bool isRect, bool adoptLayer) {
    // Parenting comes first because the local position, rotation and scale set below are relative
    // to the new parent.
    child.setParent(parent.transform(), false);
    // Only the child's own layer is compared. When it differs, SetLayer recolours the whole
    // subtree; when it already matches, the descendants keep whatever layers they have.
    if (adoptLayer && child.gameObject()->layer() != parent.layer())
        LuaCallHostUtil::SetLayer(&child, parent.layer());
    child.setLocalPosition(Vector3::zero);
    child.setLocalRotation(Quaternion::identity);
    child.setLocalScale(Vector3::one);
    if (!isRect) return;
    // This check runs after the child has been moved, so when it throws the child is already
    // parented, with its layer and local pose changed.
    auto* rect = dynamic_cast<RectTransform*>(&child);
    if (!rect) throw std::invalid_argument("SetParentAndAlign: the child has no RectTransform");
    // Anchors at (0,0) and (1,1) pin the rectangle to the parent's opposite corners. Offsets are
    // measured from the anchors, so zero offsets make the child fill the parent exactly and follow
    // its size.
    rect->setAnchorMin(Vector2(0.0f, 0.0f));
    rect->setAnchorMax(Vector2(1.0f, 1.0f));
    rect->setOffsetMin(Vector2(0.0f, 0.0f));
    rect->setOffsetMax(Vector2(0.0f, 0.0f));
}
}  // namespace

void LuaCallHostUtil::SetParentAndAlign(GameObject* child, GameObject* parent, bool isRect,
                                        bool changeLayer) {
    if (Object::isNull(parent) || Object::isNull(child)) return;
    alignUnder(*child->transform(), *parent, isRect, changeLayer);
}

// This overload has no layer switch: the child takes over the parent's layer whenever the two
// differ.
void LuaCallHostUtil::SetParentAndAlign(Transform* child, GameObject* parent, bool isRect) {
    if (Object::isNull(parent) || Object::isNull(child)) return;
    alignUnder(*child, *parent, isRect, true);
}

void LuaCallHostUtil::RemoveChild(GameObject* parent) {
    if (!Object::isNull(parent)) RemoveChild(parent->transform());
}

void LuaCallHostUtil::RemoveChild(Transform* parent) {
    if (Object::isNull(parent) || parent->childCount() == 0) return;
    // The objects are collected first: destruction happens at the end of the frame, and the
    // child list must not be walked while it is being torn down.
    std::vector<GameObject*> children;
    children.reserve(parent->childCount());
    for (std::size_t i = 0; i < parent->childCount(); ++i)
        children.push_back(parent->getChild(i)->gameObject());
    for (GameObject* child : children) destroy(child);
    children.clear();
}

// Returns the first active toggle. A group that allows none to be on gives null, so callers must
// be ready for it even when the group exists.
Toggle* LuaCallHostUtil::GetCurrToggle(ToggleGroup* group) {
    if (Object::isNull(group)) return nullptr;
    std::vector<Toggle*> on = group->activeToggles();
    return on.empty() ? nullptr : on.front();
}

RectTransform* LuaCallHostUtil::GetRectTransform(GameObject* object) {
    return Object::isNull(object) ? nullptr : object->getComponent<RectTransform>();
}

// Looks before adding, so repeated calls with the same type return the existing component and do
// not pile up duplicates. A null object throws, unlike in GetRectTransform, which answers null.
Component* LuaCallHostUtil::AddMissingComponent(GameObject* object, const std::string& type) {
    if (Object::isNull(object)) throw std::invalid_argument("AddMissingComponent: no scene object");
    if (Component* existing = findComponentByType(*object, type)) return existing;
    return addComponentByType(*object, type);
}

namespace {
// The shared path lookup. An empty path means the parent itself, which lets scripts fetch a
// component of the root with the same call as one of a child.
Transform* descendant(Transform* parent, const std::string& path) {
    if (Object::isNull(parent)) return nullptr;
    return path.empty() ? parent : parent->find(path);
}

// The strict form of descendant: a null parent and a path that leads nowhere both throw, with the
// path in the message. FComp and FGO build on it, while the FindChild functions use the lenient
// form and return null.
Transform* requireDescendant(Transform* parent, const std::string& path) {
    Transform* found = descendant(parent, path);
    if (!found) throw std::invalid_argument("null reference: no object at '" + path + "'");
    return found;
}
}  // namespace

Component* LuaCallHostUtil::FindChildComponent(Transform* parent, const std::string& path,
                                               const std::string& type) {
    Transform* at = descendant(parent, path);
    if (!at) return nullptr;
    if (Component* own = findComponentByType(*at->gameObject(), type)) return own;
    // The subtree is searched only when the object at the path lacks the component, so a component
    // on the object itself wins over any below it.
    std::vector<Component*> below = findComponentsByType(*at->gameObject(), type, true, true);
    return below.empty() ? nullptr : below.front();
}

GameObject* LuaCallHostUtil::FindChildSceneObject(Transform* parent, const std::string& path) {
    Transform* at = descendant(parent, path);
    return at ? at->gameObject() : nullptr;
}

// Throws when the object is absent, but the component lookup itself is not checked here, unlike
// the path: a result that is null means the object was found without that component.
Component* LuaCallHostUtil::FComp(Transform* parent, const std::string& path, const std::string& type) {
    return findComponentByType(*requireDescendant(parent, path)->gameObject(), type);
}

GameObject* LuaCallHostUtil::FGO(Transform* parent, const std::string& path) {
    return requireDescendant(parent, path)->gameObject();
}

Vector3 LuaCallHostUtil::GetValue(const std::vector<Vector3>& list, std::int32_t index) {
    // The subscript operator does not check bounds, so this does. Indices are zero-based: a list
    // of 3 accepts 0 to 2, and both -1 and 3 throw.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw std::out_of_range("GetValue: index out of range");
    return list[static_cast<std::size_t>(index)];
}

void LuaCallHostUtil::HandlePrefabLangReplace(GameObject* object) {
    if (!Object::isNull(object)) LangUtil::HandlerPrefab(object);
}

// ---- strings, bytes and arrays

std::int32_t LuaCallHostUtil::StringCompare(const std::string& version1, const std::string& version2) {
    // UTF-8 bytes compare in the order of their code points.
    const int c = std::string_view(version1).compare(version2);
    // Reduces the result to exactly -1, 0 or 1, since compare promises only a sign. The order is
    // that of text, not of numbers: "1.10" against "1.9" gives -1, because '1' sorts before '9' at
    // the third character.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Case mapping follows ICU's default locale, so the same text can give different results on
// different devices: under a Turkish locale "I" becomes a dotless i. The result may also differ
// from the input in byte length. Do not use it for keys that must match across locales.
std::string LuaCallHostUtil::StringToLower(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getDefault()).toUTF8String(out);
    return out;
}

std::string LuaCallHostUtil::StringToUpper(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getDefault()).toUTF8String(out);
    return out;
}

// Encodes UTF-8 text into the named encoding by way of UTF-16. The name is matched without regard
// to case: three families of names are mapped to explicit byte orders first, and the rest go to
// ICU as they are. For example "hi" with "Unicode" becomes UTF-16LE and gives the four bytes 68 00
// 69 00. An unknown name throws.
Bytes LuaCallHostUtil::ConvertStringToBytes(const std::string& text, const std::string& encoding) {
    std::string name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char ch : encoding) name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The platform's names for the UTF-16 and UTF-32 encodings carry no byte-order mark.
    if (name == "unicode" || name == "utf-16")
        name = "UTF-16LE";
    else if (name == "bigendianunicode")
        name = "UTF-16BE";
    else if (name == "utf-32")
        name = "UTF-32LE";
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !converter) throw std::invalid_argument("unknown encoding '" + encoding + "'");
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    // Allocates ICU's upper bound for the converted length, so a single extract call suffices. The
    // surplus is cut off by the resize once the real length is known.
    Bytes out(static_cast<std::size_t>(
        UCNV_GET_MAX_BYTES_FOR_STRING(source.length(), ucnv_getMaxCharSize(converter))));
    const int32_t written = source.extract(reinterpret_cast<char*>(out.data()),
                                           static_cast<int32_t>(out.size()), converter, status);
    // Closed before the status is examined, so the converter is released on the failure path as
    // well as on success.
    ucnv_close(converter);
    if (U_FAILURE(status)) throw std::invalid_argument("cannot encode the text as '" + encoding + "'");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// Makes an array that scripts can pass as an output buffer to the functions that fill arrays in
// place. A negative length gives an empty array and not an error.
std::vector<Vector3> LuaCallHostUtil::GetVector3Array(std::int32_t length) {
    return std::vector<Vector3>(static_cast<std::size_t>(std::max(0, length)));
}

std::vector<Plane> LuaCallHostUtil::GetPlaneArray(std::int32_t length) {
    return std::vector<Plane>(static_cast<std::size_t>(std::max(0, length)));
}

std::vector<Matrix4x4> LuaCallHostUtil::GetMatrixArray(std::int32_t length) {
    return std::vector<Matrix4x4>(static_cast<std::size_t>(std::max(0, length)));
}

// A missing texture gives an empty byte array, so an empty result must not be written out as an
// image.
Bytes LuaCallHostUtil::Texture2DEncodeToJPG(const std::shared_ptr<Texture2D>& texture) {
    return texture ? texture->encodeToJPG() : Bytes();
}

Bytes LuaCallHostUtil::Texture2DEncodeToPNG(const std::shared_ptr<Texture2D>& texture) {
    return texture ? texture->encodeToPNG() : Bytes();
}

// The result is a 3D texture, not bytes. A missing asset is passed on as a null byte pointer,
// leaving that case to noiseCube.
std::shared_ptr<Texture3D> LuaCallHostUtil::NoiseFileToBytes(const std::shared_ptr<TextAsset>& obj,
                                                             std::int32_t size) {
    return Texture3D::noiseCube(obj ? &obj->bytes() : nullptr, size);
}

// ---- rendering maths

Matrix4x4 LuaCallHostUtil::CalculateReflectionMatrix(const Vector4& p) {
    Matrix4x4 m;
    m.m00 = 1.0f - 2.0f * p.x * p.x;
    m.m01 = -2.0f * p.x * p.y;
    m.m02 = -2.0f * p.x * p.z;
    m.m03 = -2.0f * p.w * p.x;
    m.m10 = -2.0f * p.y * p.x;
    m.m11 = 1.0f - 2.0f * p.y * p.y;
    m.m12 = -2.0f * p.y * p.z;
    m.m13 = -2.0f * p.w * p.y;
    m.m20 = -2.0f * p.z * p.x;
    m.m21 = -2.0f * p.z * p.y;
    m.m22 = 1.0f - 2.0f * p.z * p.z;
    m.m23 = -2.0f * p.w * p.z;
    m.m30 = 0.0f;
    m.m31 = 0.0f;
    m.m32 = 0.0f;
    m.m33 = 1.0f;
    return m;
}

// Zero maps to 0 and not to 1; NaN also gives 0, since both comparisons fail.
float LuaCallHostUtil::sgn(float a) {
    return a > 0.0f ? 1.0f : a < 0.0f ? -1.0f : 0.0f;
}

// Replaces the near plane of the projection with clipPlane, in place. The plane must be given in
// camera space. Only the third row changes, so x, y and w of projected points stay the same, while
// depth is no longer spaced as before. The matrix must be the unmodified projection: applying this
// twice would build on the already skewed depth row.
void LuaCallHostUtil::CalculateObliqueMatrix(Matrix4x4& projection, const Vector4& clipPlane) {
    // q is the camera-space point that the old projection sends to a far corner of clip space, on
    // the side the plane faces. It has to be computed before the third row is overwritten.
    const Vector4 q = projection.inverse() * Vector4(sgn(clipPlane.x), sgn(clipPlane.y), 1.0f, 1.0f);
    // The scale makes dot(c, q) equal 2. As q has clip w = 1, its new depth is 2 - 1 = 1, so that
    // corner stays on the far plane. Points on clipPlane have dot(c, v) = 0 and get z = -w, the
    // near limit of a -1 to 1 depth range.
    const Vector4 c = clipPlane * (2.0f / Vector4::dot(clipPlane, q));
    projection.m20 = c.x - projection.m30;
    projection.m21 = c.y - projection.m31;
    projection.m22 = c.z - projection.m32;
    projection.m23 = c.w - projection.m33;
}

bool LuaCallHostUtil::TestPlanesAABB(Camera* camera, const Bounds& bounds) {
    // The planes are shared by all calls, so one computation serves many bounds. The camera is
    // looked at only while IsDirty is set; otherwise the argument is ignored, even if it is
    // another camera or null. Whoever moves or switches the camera must set IsDirty to true first.
    if (IsDirty) {
        if (Object::isNull(camera)) throw std::invalid_argument("TestPlanesAABB: no camera");
        planes = GeometryUtility::calculateFrustumPlanes(*camera);
        // Cleared only after the planes are stored, so a throw above leaves the cache marked as
        // stale.
        IsDirty = false;
    }
    return GeometryUtility::testPlanesAABB(planes, bounds);
}

// Fits an axis-aligned box, in the light camera's local space, around the eight corners of a view
// frustum and writes the box's near and far faces. All four arrays must hold four elements, and
// the results stay in light space.
void LuaCallHostUtil::CalculateLightCameraFrustom(Camera* lightCamera, const Vector3* nearCorners,
                                                  const Vector3* farCorners, Vector3* lightNearCorners,
                                                  Vector3* lightFarCorners) {
    if (Object::isNull(lightCamera)) throw std::invalid_argument("CalculateLightCameraFrustom: no camera");
    constexpr float kMax = std::numeric_limits<float>::max();
    // Starts with an inverted box, so the first point sets both bounds. The upper bound starts at
    // -max, because numeric_limits<float>::min() is a small positive number and would hide
    // negative coordinates.
    Vector3 lo(kMax, kMax, kMax), hi(-kMax, -kMax, -kMax);
    const Transform& light = *lightCamera->transform();
    for (int i = 0; i < 4; ++i) {
        for (const Vector3& world : {nearCorners[i], farCorners[i]}) {
            const Vector3 p = light.inverseTransformPoint(world);
            lo = Vector3::min(lo, p);
            hi = Vector3::max(hi, p);
        }
    }
    // Fixes the corner order: (lo, lo), (hi, lo), (hi, hi), (lo, hi) in x and y. The zero z is a
    // filler that the loop replaces. With x from -2 to 3, y from 0 to 4 and z from 1 to 9, near
    // corner 2 is (3, 4, 1) and far corner 0 is (-2, 0, 9).
    const Vector3 box[4] = {{lo.x, lo.y, 0}, {hi.x, lo.y, 0}, {hi.x, hi.y, 0}, {lo.x, hi.y, 0}};
    for (int i = 0; i < 4; ++i) {
        lightNearCorners[i] = Vector3(box[i].x, box[i].y, lo.z);
        lightFarCorners[i] = Vector3(box[i].x, box[i].y, hi.z);
    }
}

void LuaCallHostUtil::CalculateFrustumCornersWorld(Camera* camera, const Vector3* localCorners,
                                                   Vector3* worldCorners) {
    if (Object::isNull(camera)) throw std::invalid_argument("CalculateFrustumCornersWorld: no camera");
    for (int i = 0; i < 4; ++i) worldCorners[i] = camera->transform()->transformPoint(localCorners[i]);
}

Matrix4x4 LuaCallHostUtil::OffsetVPMatrix(Camera* camera, bool renderIntoTexture,
                                          const Matrix4x4& offsetMatrix) {
    if (Object::isNull(camera)) throw std::invalid_argument("OffsetVPMatrix: no camera");
    // Matrices apply from right to left: world to camera, then projection, then the offset, which
    // therefore acts in clip space. Changing the order would move the offset to another space. The
    // flag goes to the GPU projection because that matrix can differ between a texture and the
    // screen.
    return offsetMatrix * camera->gpuProjectionMatrix(renderIntoTexture) * camera->worldToCameraMatrix();
}

// Quietly accepts a missing camera, so cleanup code can call it after the camera is gone;
// SetTargetBuffers throws in that case.
void LuaCallHostUtil::ClearTargetBuffers(Camera* camera) {
    if (!Object::isNull(camera)) camera->resetTargetBuffers();
}

void LuaCallHostUtil::SetTargetBuffers(Camera* camera, const std::vector<RenderBuffer>& colorBuffers,
                                       const RenderBuffer& depthBuffer) {
    if (Object::isNull(camera)) throw std::invalid_argument("SetTargetBuffers: no camera");
    camera->setTargetBuffers(colorBuffers, depthBuffer);
}

void LuaCallHostUtil::SetCmdTargetBuffers(const std::shared_ptr<CommandBuffer>& commandBuffer,
                                          const std::vector<RenderTargetIdentifier>& colorTargets,
                                          const RenderTargetIdentifier& depthTarget) {
    if (!commandBuffer) throw std::invalid_argument("SetCmdTargetBuffers: no command buffer");
    commandBuffer->setRenderTarget(colorTargets, depthTarget);
}

// Only the command buffer is checked here; the material and pass are handed on as they come.
void LuaCallHostUtil::Blit(const std::shared_ptr<CommandBuffer>& commandBuffer,
                           const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                           const std::shared_ptr<Material>& material, std::int32_t pass) {
    if (!commandBuffer) throw std::invalid_argument("Blit: no command buffer");
    commandBuffer->blit(source, destination, material, pass);
}

// ---- other

void LuaCallHostUtil::PlayQueuedNoReturn(Animation* animation, const std::string& name) {
    if (Object::isNull(animation)) throw std::invalid_argument("PlayQueuedNoReturn: no animation component");
    animation->playQueued(name);
}

void LuaCallHostUtil::ExitApp() {
    // SIGKILL cannot be caught or blocked, so the process ends with no destructors, exit handlers
    // or flushing of buffered files. Anything that must survive has to be saved before the call.
    // The ordinary quit below is reached only if the signal could not be sent.
    if (::kill(::getpid(), SIGKILL) == 0) return;
    if (Engine* engine = Engine::currentOrNull()) engine->application().quit();
}

void LuaCallHostUtil::GetCDNFilterString(const std::string& url, CdnCallback callback,
                                         const std::string& savePath, const std::string& eTag) {
    UpdateWork* work = UpdateWork::Instance();
    if (!work) throw std::logic_error("GetCDNFilterString: the launcher is not running");
    // The callback is moved into the lambda, so it lives as long as the launcher's work holds on
    // to it. An absent tag reaches the script as an empty string, which makes it indistinguishable
    // from a tag that is present but empty.
    work->GetCDNFilterString(
        url,
        [callback = std::move(callback)](int code, const std::string& text,
                                         const std::optional<std::string>& tag) {
            if (callback) callback(code, text, tag.value_or(std::string()));
        },
        savePath, eTag);
}

void LuaCallHostUtil::GetLocalCDNFilterString(const std::string& savePath, LocalCdnCallback callback) {
    UpdateWork* work = UpdateWork::Instance();
    if (!work) throw std::logic_error("GetLocalCDNFilterString: the launcher is not running");
    work->GetLocalCDNFilterString(savePath,
                                  [callback = std::move(callback)](int code, const std::string& text) {
                                      if (callback) callback(code, text);
                                  });
}

// ---- video players and editor assets

namespace {

// Turns a possibly null player into a reference and puts the operation's name in the message, so a
// script error shows which call lacked its player.
VideoPlayer& requirePlayer(VideoPlayer* player, const char* operation) {
    if (Object::isNull(player)) throw std::invalid_argument(std::string(operation) + ": no video player");
    return *player;
}

// A script's handler arrives wrapped anew on every call; the function it wraps identifies it.
template <class... Args>
void removeScriptHandler(Event<Args...>& event, const std::function<void(Args...)>& handler) {
    using Forwarder = typename reflect_detail::CallableSignature<void(Args...)>::Forwarder;
    // std::function values cannot be compared, so the concrete forwarder is taken out and its
    // wrapped function is used for the match. An empty handler, or one holding another kind of
    // callable, yields null here and nothing is removed.
    if (const Forwarder* forwarder = handler.template target<Forwarder>())
        MulticastTraits<Event<Args...>>::remove(event, *forwarder->target);
}

}  // namespace

void LuaCallHostUtil::AddVideoPlayerLoopPointReached(VideoPlayer* player, VideoPlayerHandler handler) {
    // An empty handler returns before the player is checked, so that call does nothing even with a
    // null player. The remove functions check the player in every case.
    if (handler)
        requirePlayer(player, "AddVideoPlayerLoopPointReached").loopPointReached.add(std::move(handler));
}

void LuaCallHostUtil::RemoveVideoPlayerLoopPointReached(VideoPlayer* player,
                                                        const VideoPlayerHandler& handler) {
    removeScriptHandler(requirePlayer(player, "RemoveVideoPlayerLoopPointReached").loopPointReached, handler);
}

void LuaCallHostUtil::AddVideoPlayerErrorReceived(VideoPlayer* player, VideoErrorHandler handler) {
    if (handler) requirePlayer(player, "AddVideoPlayerErrorReceived").errorReceived.add(std::move(handler));
}

void LuaCallHostUtil::RemoveVideoPlayerErrorReceived(VideoPlayer* player, const VideoErrorHandler& handler) {
    removeScriptHandler(requirePlayer(player, "RemoveVideoPlayerErrorReceived").errorReceived, handler);
}

// Reports null to the callback whatever the path, then ends. The parameters are taken by value
// because a coroutine keeps its own copies of them; references could dangle if it resumed after
// the caller's arguments were gone.
Routine LuaCallHostUtil::EditorLoadAsset(std::string path, std::function<void(Object*)> callback) {
    (void)path;
    if (callback) callback(nullptr);
    co_return;
}

namespace {

// A list the script passes as an output buffer: an engine array (from GetVector3Array and the
// like), filled in place, or a Lua table, whose value objects are filled in place too.
template <class T>
class ScriptList {
public:
    // The index is made absolute because get and set push values, which would shift what a
    // relative index such as -1 refers to.
    ScriptList(lua_State* L, int index) : L_(L), index_(lua_absindex(L, index)) {
        lua::UdHeader* h = lua::toUserdata(L, index_);
        // The element type must match exactly: an engine array of another type falls through to
        // the table test, fails it and raises a Lua type error.
        if (h && h->kind == lua::UdKind::Container && h->type == typeOf<std::vector<T>>()) {
            vector_ = static_cast<std::vector<T>*>(static_cast<lua::ReferenceUd*>(h)->target);
        } else if (!lua_istable(L, index_)) {
            luaL_typeerror(L, index_, "array");
        }
    }
    // Uses the raw length, so a table's __len metamethod is not consulted.
    std::size_t size() const { return vector_ ? vector_->size() : lua_rawlen(L_, index_); }
    // Indices are zero-based on the C++ side, so i = 0 reads table element 1. The value is copied
    // before the pop, because a popped object is no longer kept alive by the stack.
    T get(std::size_t i) const {
        if (vector_) return vector_->at(i);
        lua_rawgeti(L_, index_, static_cast<lua_Integer>(i) + 1);
        T value = *lua::checkValue<T>(L_, -1);
        lua_pop(L_, 1);
        return value;
    }
    void set(std::size_t i, const T& value) {
        if (vector_) {
            vector_->at(i) = value;
            return;
        }
        lua_rawgeti(L_, index_, static_cast<lua_Integer>(i) + 1);
        // Overwrites the object already in the table, so other script variables that refer to it
        // see the new value too. Only a slot without such an object gets a new one.
        if (T* existing = lua::toValue<T>(L_, -1)) {
            *existing = value;
            lua_pop(L_, 1);
            return;
        }
        lua_pop(L_, 1);
        lua::pushValue(L_, value);
        lua_rawseti(L_, index_, static_cast<lua_Integer>(i) + 1);
    }
    // Call it before reading or writing, so a list that is too short raises an error before any
    // element has been changed.
    void require(std::size_t n, const char* what) const {
        if (size() < n)
            luaL_error(L_, "%s needs an array of at least %d elements", what, static_cast<int>(n));
    }

private:
    lua_State* L_;
    int index_;
    // Null means the list is a Lua table. Otherwise it points at the script's own array, which
    // this class does not own, so a ScriptList must not outlive the call whose argument it wraps.
    std::vector<T>* vector_ = nullptr;
};

Camera* cameraAt(lua_State* L, int index) {
    return lua::checkObject<Camera>(L, index);
}

int lightFrustumFunction(lua_State* L) {
    Camera* camera = cameraAt(L, 1);
    ScriptList<Vector3> nearList(L, 2), farList(L, 3), lightNear(L, 4), lightFar(L, 5);
    // All four lists are checked before any is touched. The inputs are then copied to local arrays
    // and results written last, so a script may pass the same list as input and output.
    for (auto* list : {&nearList, &farList, &lightNear, &lightFar})
        list->require(4, "CalculateLightCameraFrustom");
    Vector3 nearCorners[4], farCorners[4], outNear[4], outFar[4];
    for (std::size_t i = 0; i < 4; ++i) {
        nearCorners[i] = nearList.get(i);
        farCorners[i] = farList.get(i);
    }
    LuaCallHostUtil::CalculateLightCameraFrustom(camera, nearCorners, farCorners, outNear, outFar);
    for (std::size_t i = 0; i < 4; ++i) {
        lightNear.set(i, outNear[i]);
        lightFar.set(i, outFar[i]);
    }
    return 0;
}

int frustumCornersWorldFunction(lua_State* L) {
    Camera* camera = cameraAt(L, 1);
    ScriptList<Vector3> local(L, 2), world(L, 3);
    local.require(4, "CalculateFrustumCornersWorld");
    world.require(4, "CalculateFrustumCornersWorld");
    Vector3 in[4], out[4];
    for (std::size_t i = 0; i < 4; ++i) in[i] = local.get(i);
    LuaCallHostUtil::CalculateFrustumCornersWorld(camera, in, out);
    for (std::size_t i = 0; i < 4; ++i) world.set(i, out[i]);
    return 0;
}

// OffsetVPMatrix(camera, renderIntoTexture, offsetMatrix, result, index): result[index] is written.
int offsetVPMatrixFunction(lua_State* L) {
    Camera* camera = cameraAt(L, 1);
    const bool intoTexture = lua_toboolean(L, 2) != 0;
    // Copied out of the Lua object, so the write to result cannot disturb it even when that same
    // matrix is stored in the list.
    const Matrix4x4 offset = *lua::checkValue<Matrix4x4>(L, 3);
    ScriptList<Matrix4x4> result(L, 4);
    const lua_Integer index = luaL_checkinteger(L, 5);
    // The index is zero-based even for a Lua table: with two elements, 0 and 1 are accepted, and 0
    // writes table element 1.
    luaL_argcheck(L, index >= 0 && static_cast<std::size_t>(index) < result.size(), 5, "index out of range");
    result.set(static_cast<std::size_t>(index), LuaCallHostUtil::OffsetVPMatrix(camera, intoTexture, offset));
    return 0;
}

// The hit buffer reaches the script as one array object per environment, made on the first call,
// so that the per-query path creates nothing.
const char kHitBufferKey = 0;

int raycastAllNonAllocFunction(lua_State* L) {
    const Vector3 origin = *lua::checkValue<Vector3>(L, 1);
    const Vector3 direction = *lua::checkValue<Vector3>(L, 2);
    const auto maxDistance = static_cast<float>(luaL_checknumber(L, 3));
    // Going through uint32 keeps the low 32 bits, so a script can write a full mask either way:
    // both 4294967295 and -1 become -1, all bits set.
    const auto layerMask = static_cast<std::int32_t>(static_cast<std::uint32_t>(luaL_checkinteger(L, 4)));
    std::int32_t count = 0;
    std::vector<RaycastHit>& hits =
        LuaCallHostUtil::RaycastAllNonAlloc(origin, direction, maxDistance, layerMask, count);
    // The address of kHitBufferKey serves as a registry key that no other code can hit by
    // accident. When the entry exists it stays on the stack as the first result; otherwise the nil
    // is popped and the object made.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kHitBufferKey) == LUA_TNIL) {
        lua_pop(L, 1);
        static const lua::Owner staticStorage{};
        lua::pushSlot(L, typeOf<std::vector<RaycastHit>>(), &hits, &staticStorage);
        // lua_rawsetp pops the value it stores, so a duplicate is pushed first and the original
        // remains as the return value.
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kHitBufferKey);
    }
    lua_pushinteger(L, count);
    // Two results: the array and the hit count. The array object is the same on each call in this
    // environment, so scripts must copy what they want to keep.
    return 2;
}

int isNilFunction(lua_State* L) {
    // Covers a missing argument, a plain nil, and a value that is not nil in Lua but that
    // lua::isNull reports as null, which a comparison with nil in the script would not detect.
    lua_pushboolean(L, lua_isnoneornil(L, 1) || lua::isNull(L, 1));
    return 1;
}

// GetCsArray(length, elementType): a new array of that element type, every element empty or zero.
template <class T>
void pushArray(lua_State* L, lua_Integer length) {
    // The comparison is done in lua_Integer, before the conversion to an unsigned size, so -1
    // gives an empty array and not a huge allocation.
    std::vector<T> array(static_cast<std::size_t>(std::max<lua_Integer>(0, length)));
    lua::pushSlot(L, typeOf<std::vector<T>>(), &array);
}

int getCsArrayFunction(lua_State* L) {
    const lua_Integer length = luaL_checkinteger(L, 1);
    const std::string_view type = luaL_checkstring(L, 2);
    using Maker = void (*)(lua_State*, lua_Integer);
    // Maps the names a script may use to the matching instantiation of pushArray, since templates
    // cannot be chosen at run time. Names are matched exactly, including case. To support another
    // element type, add its row here.
    static const std::pair<std::string_view, Maker> makers[] = {
        {"int", &pushArray<std::int32_t>},      {"Int32", &pushArray<std::int32_t>},
        {"long", &pushArray<std::int64_t>},     {"Int64", &pushArray<std::int64_t>},
        {"float", &pushArray<float>},           {"Single", &pushArray<float>},
        {"double", &pushArray<double>},         {"Double", &pushArray<double>},
        {"string", &pushArray<std::string>},    {"String", &pushArray<std::string>},
        {"Vector2", &pushArray<Vector2>},       {"Vector3", &pushArray<Vector3>},
        {"Vector4", &pushArray<Vector4>},       {"Color", &pushArray<Color>},
        {"Quaternion", &pushArray<Quaternion>}, {"Matrix4x4", &pushArray<Matrix4x4>},
        {"Plane", &pushArray<Plane>},           {"Bounds", &pushArray<Bounds>},
        {"RaycastHit", &pushArray<RaycastHit>}, {"GameObject", &pushArray<GameObject*>},
        {"Transform", &pushArray<Transform*>},
    };
    for (const auto& [name, make] : makers) {
        if (name == type) {
            make(L, length);
            return 1;
        }
    }
    return luaL_error(L, "GetCsArray: no arrays of '%s'", std::string(type).c_str());
}

}  // namespace

QELT_REFLECT(LuaCallHostUtil) {
    cls.staticField("_raycastHits", &LuaCallHostUtil::_raycastHits);
    cls.staticField("IsDirty", &LuaCallHostUtil::IsDirty);
    cls.staticField("planes", &LuaCallHostUtil::planes);

    // Overloaded functions need the cast, because the bare name does not say which signature is
    // meant. Both are registered under one script name.
    cls.staticMethod("Raycast", static_cast<bool (*)(const Ray&, RaycastHit&)>(&LuaCallHostUtil::Raycast));
    cls.staticMethod("Raycast",
                     static_cast<bool (*)(const Vector3&, const Vector3&, Vector3&, float, std::int32_t)>(
                         &LuaCallHostUtil::Raycast));
    cls.staticMethod("RaycastLayerMask", &LuaCallHostUtil::RaycastLayerMask);
    cls.staticMethod("InitRaycastHitArray", &LuaCallHostUtil::InitRaycastHitArray);
    lua::RawMethods::addStatic<LuaCallHostUtil>("RaycastAllNonAlloc", raycastAllNonAllocFunction);
    cls.staticMethod("UIRaycastAll", &LuaCallHostUtil::UIRaycastAll);

    cls.staticMethod("SetLayer",
                     static_cast<void (*)(GameObject*, std::int32_t)>(&LuaCallHostUtil::SetLayer));
    cls.staticMethod("SetLayer", static_cast<void (*)(Transform*, std::int32_t)>(&LuaCallHostUtil::SetLayer));
    cls.staticMethod("AddChild", static_cast<GameObject* (*)(GameObject*, GameObject*, bool, bool)>(
                                     &LuaCallHostUtil::AddChild));
    cls.staticMethod("AddChild", static_cast<GameObject* (*)(Transform*, GameObject*, bool, bool)>(
                                     &LuaCallHostUtil::AddChild));
    cls.staticMethod("SetParentAndAlign", static_cast<void (*)(GameObject*, GameObject*, bool, bool)>(
                                              &LuaCallHostUtil::SetParentAndAlign));
    cls.staticMethod("SetParentAndAlign", static_cast<void (*)(Transform*, GameObject*, bool)>(
                                              &LuaCallHostUtil::SetParentAndAlign));
    cls.staticMethod("RemoveChild", static_cast<void (*)(GameObject*)>(&LuaCallHostUtil::RemoveChild));
    cls.staticMethod("RemoveChild", static_cast<void (*)(Transform*)>(&LuaCallHostUtil::RemoveChild));
    cls.staticMethod("GetCurrToggle", &LuaCallHostUtil::GetCurrToggle);
    cls.staticMethod("GetRectTransform", &LuaCallHostUtil::GetRectTransform);
    cls.staticMethod("AddMissingComponent", &LuaCallHostUtil::AddMissingComponent);
    cls.staticMethod("FindChildComponent", &LuaCallHostUtil::FindChildComponent);
    cls.staticMethod("FindChildSceneObject", &LuaCallHostUtil::FindChildSceneObject);
    cls.staticMethod("FComp", &LuaCallHostUtil::FComp);
    cls.staticMethod("FGO", &LuaCallHostUtil::FGO);
    cls.staticMethod("GetValue", &LuaCallHostUtil::GetValue);
    lua::RawMethods::addStatic<LuaCallHostUtil>("IsNil", isNilFunction);
    cls.staticMethod("HandlePrefabLangReplace", &LuaCallHostUtil::HandlePrefabLangReplace);

    cls.staticMethod("StringCompare", &LuaCallHostUtil::StringCompare);
    cls.staticMethod("StringToLower", &LuaCallHostUtil::StringToLower);
    cls.staticMethod("StringToUpper", &LuaCallHostUtil::StringToUpper);
    cls.staticMethod("ConvertStringToBytes", &LuaCallHostUtil::ConvertStringToBytes);
    // Generic over the element type, which the script names.
    lua::RawMethods::addStatic<LuaCallHostUtil>("GetCsArray", getCsArrayFunction);
    cls.staticMethod("GetVector3Array", &LuaCallHostUtil::GetVector3Array);
    cls.staticMethod("GetPlaneArray", &LuaCallHostUtil::GetPlaneArray);
    cls.staticMethod("GetMatrixArray", &LuaCallHostUtil::GetMatrixArray);
    cls.staticMethod("Texture2DEncodeToJPG", &LuaCallHostUtil::Texture2DEncodeToJPG);
    cls.staticMethod("Texture2DEncodeToPNG", &LuaCallHostUtil::Texture2DEncodeToPNG);
    cls.staticMethod("NoiseFileToBytes", &LuaCallHostUtil::NoiseFileToBytes);

    cls.staticMethod("CalculateReflectionMatrix", &LuaCallHostUtil::CalculateReflectionMatrix);
    // Lets scripts pass a Plane directly: normal and distance are packed into the Vector4 form,
    // with distance as w.
    cls.staticMethod("CalculateReflectionMatrix", [](const Plane& plane) {
        return LuaCallHostUtil::CalculateReflectionMatrix(
            Vector4(plane.normal.x, plane.normal.y, plane.normal.z, plane.distance));
    });
    cls.staticMethod("sgn", &LuaCallHostUtil::sgn);
    cls.staticMethod("CalculateObliqueMatrix", &LuaCallHostUtil::CalculateObliqueMatrix);
    cls.staticMethod("TestPlanesAABB", &LuaCallHostUtil::TestPlanesAABB);
    // These fill arrays the script passes, in place.
    lua::RawMethods::addStatic<LuaCallHostUtil>("CalculateLightCameraFrustom", lightFrustumFunction);
    lua::RawMethods::addStatic<LuaCallHostUtil>("CalculateFrustumCornersWorld", frustumCornersWorldFunction);
    lua::RawMethods::addStatic<LuaCallHostUtil>("OffsetVPMatrix", offsetVPMatrixFunction);
    cls.staticMethod("ClearTargetBuffers", &LuaCallHostUtil::ClearTargetBuffers);
    cls.staticMethod("SetTargetBuffers", &LuaCallHostUtil::SetTargetBuffers);
    cls.staticMethod("SetCmdTargetBuffers", &LuaCallHostUtil::SetCmdTargetBuffers);
    cls.staticMethod("Blit", &LuaCallHostUtil::Blit);

    cls.staticMethod("PlayQueuedNoReturn", &LuaCallHostUtil::PlayQueuedNoReturn);
    cls.staticMethod("ExitApp", &LuaCallHostUtil::ExitApp);
    cls.staticMethod("GetCDNFilterString", &LuaCallHostUtil::GetCDNFilterString);
    cls.staticMethod("GetLocalCDNFilterString", &LuaCallHostUtil::GetLocalCDNFilterString);

    cls.staticMethod("AddVideoPlayerLoopPointReached", &LuaCallHostUtil::AddVideoPlayerLoopPointReached);
    cls.staticMethod("RemoveVideoPlayerLoopPointReached",
                     &LuaCallHostUtil::RemoveVideoPlayerLoopPointReached);
    cls.staticMethod("AddVideoPlayerErrorReceived", &LuaCallHostUtil::AddVideoPlayerErrorReceived);
    cls.staticMethod("RemoveVideoPlayerErrorReceived", &LuaCallHostUtil::RemoveVideoPlayerErrorReceived);
    // Scripts cannot hold routines, so theirs starts at once as an engine-level routine.
    cls.staticMethod("EditorLoadAsset", [](const std::string& path, std::function<void(Object*)> callback) {
        Engine::current().frameLoop().routines().start(
            LuaCallHostUtil::EditorLoadAsset(path, std::move(callback)), nullptr);
    });
}

}  // namespace qelt
