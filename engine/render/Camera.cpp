/*
 * Turns a camera's settings into matrices, coordinate conversions and a rendered picture. Enabled
 * cameras sit in one shared list, from which the depth order and the main camera are worked out on
 * request. The size of the target gives the pixel rectangle, which gives the aspect and so the
 * projection; the conversions and the frustum build on these same matrices. Rendering culls and
 * sorts the renderers, then draws them between command lists attached to fixed points of the
 * frame, and needs a current render context.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/CullingGroup.h"
#include "engine/render/GeometryUtility.h"
#include "engine/render/RenderContext.h"
#include "engine/render/Renderer.h"
#include "engine/render/StaticBatch.h"

namespace qelt {

namespace {

// The cameras in the order they were enabled, as plain pointers that own nothing; onDisable and
// the destructor must take a camera out before its memory goes.
std::vector<Camera*>& enabledCameras() {
    static std::vector<Camera*> list;
    return list;
}

// A renderer without a material sorts with the default queue.
int queueOf(const Renderer& r) {
    auto m = r.sharedMaterial();
    return m ? m->renderQueue() : Shader::DefaultQueue;
}

}  // namespace

// Erasing a camera that is no longer listed does nothing, so this is harmless after onDisable has
// run.
Camera::~Camera() {
    std::erase(enabledCameras(), this);
}

void Camera::onEnable() {
    enabledCameras().push_back(this);
}
void Camera::onDisable() {
    std::erase(enabledCameras(), this);
}

// Sorts a copy, so callers may enable or disable cameras while walking the result. The sort is
// stable: cameras of equal depth keep the order in which they were enabled.
std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> cameras = enabledCameras();
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
    return cameras;
}

// With several tagged cameras the one of lowest depth wins, and among equals the one enabled
// first. Disabled cameras are not in the list and so are not found.
Camera* Camera::main() {
    for (Camera* c : allCameras())
        if (c->compareTag("MainCamera")) return c;
    return nullptr;
}

Event<Camera&>& Camera::onPreCullAll() {
    static Event<Camera&> e;
    return e;
}
Event<Camera&>& Camera::onPreRenderAll() {
    static Event<Camera&> e;
    return e;
}
Event<Camera&>& Camera::onPostRenderAll() {
    static Event<Camera&> e;
    return e;
}
Event<Camera&>& Camera::onRenderTransparentAll() {
    static Event<Camera&> e;
    return e;
}

// Points the camera at a set of colour buffers and a depth buffer. The checks and the construction
// of the set come before any member changes, so a call that throws leaves the previous target in
// place.
void Camera::setTargetBuffers(const std::vector<RenderBuffer>& colors, const RenderBuffer& depth) {
    const bool screen =
        std::all_of(colors.begin(), colors.end(), [](const RenderBuffer& b) { return b.isEmpty(); });
    // All buffers empty means drawing to the screen again. An empty colour list counts as empty
    // too, since all_of is true for no elements.
    if (screen && depth.isEmpty()) {
        resetTargetBuffers();
        return;
    }
    std::vector<std::shared_ptr<RenderTexture>> textures;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (colors[i].isEmpty())
            throw std::invalid_argument(fmt::format("SetTargetBuffers: colour buffer {} is empty", i));
        if (colors[i].depth)
            throw std::invalid_argument(
                fmt::format("SetTargetBuffers: colour buffer {} is a depth buffer", i));
        textures.push_back(colors[i].texture);
    }
    if (!depth.isEmpty() && !depth.depth)
        throw std::invalid_argument("SetTargetBuffers: the depth buffer is a colour buffer");
    try {
        // A depth handle of a texture without depth bits draws without a depth buffer.
        auto set = std::make_shared<RenderTargetSet>(
            std::move(textures), depth.texture && depth.texture->depth() > 0 ? depth.texture : nullptr);
        // Buffers and a target texture exclude each other, so setting one drops the other.
        targetBuffers_ = std::move(set);
        target_.reset();
    } catch (const std::invalid_argument& e) {
        // Rethrown with the name of the script method in front, matching the messages above.
        throw std::invalid_argument(std::string("SetTargetBuffers: ") + e.what());
    }
}

// Target buffers come before a target texture, and both before the screen. Without an engine a
// fixed size is returned, so the projection maths still works.
int Camera::targetWidth() const {
    if (targetBuffers_) return targetBuffers_->width();
    if (target_) return target_->width();
    Engine* engine = Engine::currentOrNull();
    return engine != nullptr ? engine->screen().width() : 1280;
}

int Camera::targetHeight() const {
    if (targetBuffers_) return targetBuffers_->height();
    if (target_) return target_->height();
    Engine* engine = Engine::currentOrNull();
    return engine != nullptr ? engine->screen().height() : 720;
}

Rect Camera::pixelRect() const {
    // The normalised rect is clipped to the target, as a viewport cannot leave it.
    const float w = static_cast<float>(targetWidth());
    const float h = static_cast<float>(targetHeight());
    const float x0 = std::clamp(rect_.x, 0.0f, 1.0f) * w;
    const float y0 = std::clamp(rect_.y, 0.0f, 1.0f) * h;
    // The far edge is clamped by itself instead of clamping the width. On a target 800 wide, x =
    // -0.25 with width 0.5 gives x0 = 0 and x1 = 200, so the part outside is cut off rather than
    // shifted in.
    const float x1 = std::clamp(rect_.x + rect_.width, 0.0f, 1.0f) * w;
    const float y1 = std::clamp(rect_.y + rect_.height, 0.0f, 1.0f) * h;
    // A negative width or height in rect_ would put the far edge before the near one; it yields an
    // empty rectangle instead.
    return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

int Camera::pixelWidth() const {
    return static_cast<int>(std::lround(pixelRect().width));
}
int Camera::pixelHeight() const {
    return static_cast<int>(std::lround(pixelRect().height));
}

// An aspect that was set explicitly wins over the shape of the pixel rectangle. An empty rectangle
// gives 1, which avoids a division by zero.
float Camera::aspect() const {
    if (aspect_) return *aspect_;
    const Rect r = pixelRect();
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    if (viewOverride_) return *viewOverride_;
    // Camera space is right-handed with the camera looking down -z, as the GL projection expects;
    // the scene is left-handed with the camera looking along +z, hence the flip of z.
    const Transform* t = transform();
    // Built with unit scale, so a scaled object does not stretch the view. The inverse is applied
    // before the flip: a point 5 units ahead of the camera ends up at z = -5.
    const Matrix4x4 placement = Matrix4x4::trs(t->position(), t->rotation(), Vector3::one);
    return Matrix4x4::scale(Vector3(1.0f, 1.0f, -1.0f)) * placement.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    if (projectionOverride_) return *projectionOverride_;
    if (orthographic_) {
        // orthographicSize_ is half the height of the view: a size of 5 at an aspect of 1.6 shows
        // 16 by 10 units.
        const float h = orthographicSize_;
        const float w = h * aspect();
        return Matrix4x4::ortho(-w, w, -h, h, near_, far_);
    }
    return Matrix4x4::perspective(fieldOfView_, aspect(), near_, far_);
}

// Screen and texture targets get the same matrix.
Matrix4x4 Camera::gpuProjectionMatrix(bool renderIntoTexture) const {
    (void)renderIntoTexture;
    return projectionMatrix();
}

std::array<Plane, 6> Camera::frustumPlanes() const {
    return GeometryUtility::calculateFrustumPlanes(*this);
}

// Maps the visible range of -1 to 1 onto 0 to 1, so a projected x of 0.5 becomes 0.75. The
// returned z is the distance in front of the camera in world units, not a depth buffer value, and
// is negative for points behind it.
Vector3 Camera::worldToViewportPoint(const Vector3& world) const {
    const Matrix4x4 view = worldToCameraMatrix();
    const Vector4 eye = view * Vector4(world.x, world.y, world.z, 1.0f);
    const Vector4 clip = projectionMatrix() * eye;
    // A point with w = 0 has no finite projection; dividing by 1 keeps the result finite.
    const float w = clip.w != 0.0f ? clip.w : 1.0f;
    return Vector3((clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, -eye.z);
}

// Screen coordinates include the offset of the camera's rectangle: with r.x = 400 and a width of
// 400, a viewport x of 0.5 becomes 600. The distance in z passes through unchanged.
Vector3 Camera::viewportToScreenPoint(const Vector3& v) const {
    const Rect r = pixelRect();
    return Vector3(r.x + v.x * r.width, r.y + v.y * r.height, v.z);
}

// The reverse of viewportToScreenPoint; an axis on which the rectangle is empty gives 0.
Vector3 Camera::screenToViewportPoint(const Vector3& s) const {
    const Rect r = pixelRect();
    return Vector3(r.width > 0 ? (s.x - r.x) / r.width : 0.0f, r.height > 0 ? (s.y - r.y) / r.height : 0.0f,
                   s.z);
}

Vector3 Camera::worldToScreenPoint(const Vector3& world) const {
    return viewportToScreenPoint(worldToViewportPoint(world));
}

Vector3 Camera::viewportToWorldPoint(const Vector3& v) const {
    // Unproject the viewport point on the near and far planes and take the point of the line
    // between them that lies v.z in front of the camera (works for both projections).
    const Matrix4x4 inverseProjection = projectionMatrix().inverse();
    const float nx = v.x * 2.0f - 1.0f;
    const float ny = v.y * 2.0f - 1.0f;
    const Vector3 nearEye = inverseProjection.multiplyPoint(Vector3(nx, ny, -1.0f));
    const Vector3 farEye = inverseProjection.multiplyPoint(Vector3(nx, ny, 1.0f));
    const float span = farEye.z - nearEye.z;
    // Eye space looks down -z, so the wanted distance is negated. With near 1, far 101 and v.z =
    // 11 this is (-11 + 1) / -100 = 0.1, a tenth of the way from the near to the far plane.
    // Distances outside that range extrapolate along the same line.
    const float t = span != 0.0f ? (-v.z - nearEye.z) / span : 0.0f;
    const Vector3 eye = nearEye + (farEye - nearEye) * t;
    return cameraToWorldMatrix().multiplyPoint3x4(eye);
}

Vector3 Camera::screenToWorldPoint(const Vector3& s) const {
    return viewportToWorldPoint(screenToViewportPoint(s));
}

// A null list is ignored. Adding the same list twice makes it run twice, in the order of adding.
void Camera::addCommandBuffer(CameraEvent at, std::shared_ptr<CommandBuffer> list) {
    if (list) lists_[static_cast<int>(at)].push_back(std::move(list));
}

// Removes every entry for the list at this event, also when it was added more than once.
void Camera::removeCommandBuffer(CameraEvent at, const std::shared_ptr<CommandBuffer>& list) {
    std::erase(lists_[static_cast<int>(at)], list);
}

void Camera::removeCommandBuffers(CameraEvent at) {
    lists_[static_cast<int>(at)].clear();
}

void Camera::removeAllCommandBuffers() {
    for (auto& l : lists_) l.clear();
}

// Refers to the camera's own list, so adding or removing at the same event while iterating over it
// can invalidate the iteration.
const std::vector<std::shared_ptr<CommandBuffer>>& Camera::getCommandBuffers(CameraEvent at) const {
    return lists_[static_cast<int>(at)];
}

int Camera::commandBufferCount() const {
    int n = 0;
    for (const auto& l : lists_) n += static_cast<int>(l.size());
    return n;
}

// Expects a current context, which render() checks before it gets here.
void Camera::runCommandBuffers(CameraEvent at) {
    RenderContext* context = RenderContext::get();
    // A list may detach itself or others while it runs, so the camera walks a copy.
    const auto lists = lists_[static_cast<int>(at)];
    // The copy shares ownership, so a list detached during the loop stays alive and still runs
    // this time; one added during the loop waits for the next run.
    for (const auto& list : lists) {
        context->execute(*list);
        // Lists may move the target and matrices; the camera's own draws continue with its own.
        context->setRenderTarget(RenderTargetIdentifier::cameraTarget());
        context->setViewProjection(worldToCameraMatrix(), gpuProjectionMatrix(rendersIntoTexture()));
    }
}

// Draws one picture and returns the renderers that went into it. Culling and sorting finish before
// the will-render and pre-render events, so a handler that changes a material's queue or moves an
// object no longer affects this picture's order.
std::vector<Renderer*> Camera::render() {
    std::vector<Renderer*> drawn;
    RenderContext* context = RenderContext::get();
    // Without a context no event is raised either.
    if (context == nullptr) return drawn;
    onPreCull.invoke(*this);
    onPreCullAll().invoke(*this);
    CullingGroup::cullAll(*this);

    const auto planes = frustumPlanes();
    std::vector<Renderer*> opaque;
    std::vector<Renderer*> transparent;
    for (Renderer* r : Renderer::all()) {
        if (!r->isActiveAndEnabled() || r->drawnMesh() == nullptr) continue;
        // Each layer is one bit of the mask: an object on layer 3 is drawn only if bit 8 is set.
        if ((cullingMask_ & (1 << r->gameObject()->layer())) == 0) continue;
        // Comes before the bounds test, so it also runs for renderers that the frustum then
        // rejects.
        r->prepareForCamera(*this);
        if (!GeometryUtility::testPlanesAABB(planes, r->bounds())) continue;
        (queueOf(*r) >= Shader::TransparentQueue ? transparent : opaque).push_back(r);
    }
    const Vector3 eye = transform()->position();
    // Squared distances order the same way as true ones and save the square root. They are
    // measured to the centre of the bounds, not to the nearest surface.
    auto distance = [&eye](Renderer* r) { return (r->bounds().center - eye).sqrMagnitude(); };
    // Within a queue, opaque objects go front to back, so that the depth test can reject hidden
    // fragments early.
    std::stable_sort(opaque.begin(), opaque.end(), [&](Renderer* a, Renderer* b) {
        const int qa = queueOf(*a), qb = queueOf(*b);
        return qa != qb ? qa < qb : distance(a) < distance(b);
    });
    // Transparent objects go back to front within a queue, because blending needs what lies behind
    // to be in the target already.
    std::stable_sort(transparent.begin(), transparent.end(), [&](Renderer* a, Renderer* b) {
        const int qa = queueOf(*a), qb = queueOf(*b);
        return qa != qb ? qa < qb : distance(a) > distance(b);
    });
    for (Renderer* r : opaque) r->gameObject()->notifyWillRenderObject(this);
    for (Renderer* r : transparent) r->gameObject()->notifyWillRenderObject(this);

    onPreRender.invoke(*this);
    onPreRenderAll().invoke(*this);
    context->beginCamera(*this);
    // Skybox clears to the background colour just as SolidColor does. Depth keeps the colours
    // already in the target, which lets a camera draw on top of an earlier one.
    switch (clearFlags_) {
        case ClearFlags::Skybox:
        case ClearFlags::SolidColor:
            context->clear(true, true, background_);
            break;
        case ClearFlags::Depth:
            context->clear(true, false, background_);
            break;
        case ClearFlags::Nothing:
            break;
    }
    runCommandBuffers(CameraEvent::BeforeForwardOpaque);
    // Will-render handlers may have destroyed a renderer; its memory lasts until the frame ends.
    std::erase_if(opaque, [](Renderer* r) { return r->isDestroyed(); });
    std::erase_if(transparent, [](Renderer* r) { return r->isDestroyed(); });
    // Members of a static batch draw as the batch, once, where its first visible member draws.
    std::vector<const StaticBatch*> batchesDrawn;
    // The record of drawn batches serves both the opaque and the transparent loop, so a batch with
    // visible members in both is drawn only in the opaque one.
    auto draw = [&](Renderer& r) {
        const StaticBatch* batch = r.staticBatch().get();
        if (batch == nullptr) return context->drawRenderer(r, nullptr, -1);
        if (std::find(batchesDrawn.begin(), batchesDrawn.end(), batch) != batchesDrawn.end()) return;
        batchesDrawn.push_back(batch);
        const Matrix4x4 matrix = batch->localToWorldMatrix();
        // Submesh s is drawn with material s, so a batch needs at least one material per submesh.
        for (int s = 0; s < batch->mesh()->subMeshCount(); ++s)
            context->drawMesh(*batch->mesh(), s, &matrix, 1, *batch->materials()[static_cast<std::size_t>(s)],
                              nullptr, false);
    };
    for (Renderer* r : opaque) draw(*r);
    runCommandBuffers(CameraEvent::AfterForwardOpaque);
    runCommandBuffers(CameraEvent::BeforeSkybox);
    runCommandBuffers(CameraEvent::AfterSkybox);
    runCommandBuffers(CameraEvent::BeforeForwardAlpha);
    for (Renderer* r : transparent) draw(*r);
    onRenderTransparentAll().invoke(*this);
    runCommandBuffers(CameraEvent::AfterForwardAlpha);
    runCommandBuffers(CameraEvent::BeforeImageEffects);
    runCommandBuffers(CameraEvent::AfterImageEffects);
    runCommandBuffers(CameraEvent::AfterEverything);
    // The post-render events come after the context has finished with the camera.
    context->endCamera();
    onPostRender.invoke(*this);
    onPostRenderAll().invoke(*this);
    // Opaque renderers first, then transparent ones, each in sorted order. Members of a static
    // batch are all listed, though the batch was drawn once.
    drawn = std::move(opaque);
    drawn.insert(drawn.end(), transparent.begin(), transparent.end());
    return drawn;
}

QELT_REFLECT_ENUM(CameraEvent, "CameraEvent") {
    e.value("BeforeForwardOpaque", CameraEvent::BeforeForwardOpaque)
        .value("AfterForwardOpaque", CameraEvent::AfterForwardOpaque)
        .value("BeforeSkybox", CameraEvent::BeforeSkybox)
        .value("AfterSkybox", CameraEvent::AfterSkybox)
        .value("BeforeForwardAlpha", CameraEvent::BeforeForwardAlpha)
        .value("AfterForwardAlpha", CameraEvent::AfterForwardAlpha)
        .value("BeforeImageEffects", CameraEvent::BeforeImageEffects)
        .value("AfterImageEffects", CameraEvent::AfterImageEffects)
        .value("AfterEverything", CameraEvent::AfterEverything);
}

// Properties registered with a getter alone, such as pixelRect and cameraToWorldMatrix, are
// computed from the others and cannot be assigned by scripts.
QELT_REFLECT(Camera) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<Camera::ClearFlags>("CameraClearFlags", {{"Skybox", Camera::ClearFlags::Skybox},
                                                             {"SolidColor", Camera::ClearFlags::SolidColor},
                                                             {"Depth", Camera::ClearFlags::Depth},
                                                             {"Nothing", Camera::ClearFlags::Nothing}});
    cls.property("orthographic", &Camera::orthographic, &Camera::setOrthographic);
    cls.property("fieldOfView", &Camera::fieldOfView, &Camera::setFieldOfView);
    cls.property("orthographicSize", &Camera::orthographicSize, &Camera::setOrthographicSize);
    cls.property("nearClipPlane", &Camera::nearClipPlane, &Camera::setNearClipPlane);
    cls.property("farClipPlane", &Camera::farClipPlane, &Camera::setFarClipPlane);
    cls.property("aspect", &Camera::aspect, &Camera::setAspect);
    cls.property("clearFlags", &Camera::clearFlags, &Camera::setClearFlags);
    cls.property("backgroundColor", &Camera::backgroundColor, &Camera::setBackgroundColor);
    cls.property("cullingMask", &Camera::cullingMask, &Camera::setCullingMask);
    cls.property("depth", &Camera::depth, &Camera::setDepth);
    cls.property("rect", &Camera::rect, &Camera::setRect);
    cls.property("pixelRect", &Camera::pixelRect);
    cls.property("pixelWidth", &Camera::pixelWidth);
    cls.property("pixelHeight", &Camera::pixelHeight);
    cls.property("worldToCameraMatrix", &Camera::worldToCameraMatrix, &Camera::setWorldToCameraMatrix);
    cls.property("projectionMatrix", &Camera::projectionMatrix, &Camera::setProjectionMatrix);
    cls.property("cameraToWorldMatrix", &Camera::cameraToWorldMatrix);
    cls.method("ResetProjectionMatrix", &Camera::resetProjectionMatrix);
    cls.method("ResetWorldToCameraMatrix", &Camera::resetWorldToCameraMatrix);
    cls.method("ResetAspect", &Camera::resetAspect);
    cls.method("WorldToScreenPoint", &Camera::worldToScreenPoint);
    cls.method("WorldToViewportPoint", &Camera::worldToViewportPoint);
    cls.method("ViewportToWorldPoint", &Camera::viewportToWorldPoint);
    cls.method("ScreenToWorldPoint", &Camera::screenToWorldPoint);
    cls.method("ViewportToScreenPoint", &Camera::viewportToScreenPoint);
    cls.method("ScreenToViewportPoint", &Camera::screenToViewportPoint);
    cls.method("GetGPUProjectionMatrix", &Camera::gpuProjectionMatrix);
    // Wrapped so that scripts do not receive the list of drawn renderers.
    cls.method("Render", [](Camera& c) { c.render(); });
    cls.property("targetTexture", &Camera::targetTexture, &Camera::setTargetTexture);
    cls.method("SetTargetBuffers", &Camera::setTargetBuffers);
    // A second overload for the common case of one colour buffer; it forwards a list of one.
    cls.method("SetTargetBuffers", [](Camera& c, const RenderBuffer& color, const RenderBuffer& depth) {
        c.setTargetBuffers({color}, depth);
    });
    cls.method("AddCommandBuffer", [](Camera& c, CameraEvent at, std::shared_ptr<CommandBuffer> list) {
        // Scripts get an exception for a null list, where the C++ method silently ignores it.
        if (!list) throw std::invalid_argument("AddCommandBuffer: no command buffer");
        c.addCommandBuffer(at, std::move(list));
    });
    cls.method("RemoveCommandBuffer", &Camera::removeCommandBuffer);
    cls.method("RemoveCommandBuffers", &Camera::removeCommandBuffers);
    cls.method("RemoveAllCommandBuffers", &Camera::removeAllCommandBuffers);
    cls.method("GetCommandBuffers", &Camera::getCommandBuffers);
    cls.property("commandBufferCount", &Camera::commandBufferCount);
    cls.staticProperty("main", &Camera::main);
}

}  // namespace qelt
