#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/math/Rect.h"
#include "engine/render/CameraEvent.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderBuffer.h"
#include "engine/render/RenderTargetSet.h"
#include "engine/render/RenderTexture.h"

namespace qelt {

class Renderer;

// Draws the renderers of the layers in its culling mask, as seen from its scene object (looking
// along the object's forward axis), into its target texture or the screen. Viewport coordinates
// run from (0, 0) at the bottom left to (1, 1) at the top right of the camera's rect; screen
// coordinates are pixels of the target from its bottom left; z of both is the distance in front of
// the camera.
class Camera : public Behaviour {
    QELT_OBJECT(Camera)
public:
    enum class ClearFlags { Skybox, SolidColor, Depth, Nothing };

    ~Camera() override;

    // ---- projection ----
    bool orthographic() const noexcept { return orthographic_; }
    void setOrthographic(bool v) { orthographic_ = v; }
    float fieldOfView() const noexcept { return fieldOfView_; }
    void setFieldOfView(float degrees) { fieldOfView_ = degrees; }
    float orthographicSize() const noexcept { return orthographicSize_; }
    void setOrthographicSize(float v) { orthographicSize_ = v; }
    float nearClipPlane() const noexcept { return near_; }
    void setNearClipPlane(float v) { near_ = v; }
    float farClipPlane() const noexcept { return far_; }
    void setFarClipPlane(float v) { far_ = v; }
    // Width over height of the pixel rect unless set; resetAspect goes back to that.
    float aspect() const;
    void setAspect(float v) { aspect_ = v; }
    void resetAspect() { aspect_.reset(); }

    // ---- clearing, layers, order ----
    ClearFlags clearFlags() const noexcept { return clearFlags_; }
    void setClearFlags(ClearFlags f) { clearFlags_ = f; }
    Color backgroundColor() const noexcept { return background_; }
    void setBackgroundColor(const Color& c) { background_ = c; }
    int cullingMask() const noexcept { return cullingMask_; }
    void setCullingMask(int mask) { cullingMask_ = mask; }
    // Cameras render in ascending depth: a higher depth draws over a lower one.
    float depth() const noexcept { return depth_; }
    void setDepth(float d) { depth_ = d; }

    // ---- target and viewport ----
    const std::shared_ptr<RenderTexture>& targetTexture() const noexcept { return target_; }
    // Drawing into one texture ends drawing into a set of target buffers.
    void setTargetTexture(std::shared_ptr<RenderTexture> t) {
        target_ = std::move(t);
        targetBuffers_.reset();
    }
    // Draws into several colour buffers at once (fragment output i into colour buffer i) with the
    // depth buffer of `depth`; replaces the target texture. Throws std::invalid_argument when a
    // handle is of the wrong kind, the buffers differ in size or the device has fewer colour
    // targets. Empty colour handles and an empty list mean the screen (resetTargetBuffers).
    void setTargetBuffers(const std::vector<RenderBuffer>& colors, const RenderBuffer& depth);
    // Back to the screen's own buffers: no target texture and no target buffers.
    void resetTargetBuffers() {
        target_.reset();
        targetBuffers_.reset();
    }
    const std::shared_ptr<RenderTargetSet>& targetBuffers() const noexcept { return targetBuffers_; }
    bool rendersIntoTexture() const noexcept { return target_ != nullptr || targetBuffers_ != nullptr; }
    // Normalised viewport rect within the target.
    Rect rect() const noexcept { return rect_; }
    void setRect(const Rect& r) { rect_ = r; }
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    // Pixel size of the whole target (texture or screen).
    int targetWidth() const;
    int targetHeight() const;

    // ---- matrices ----
    Matrix4x4 worldToCameraMatrix() const;
    void setWorldToCameraMatrix(const Matrix4x4& m) { viewOverride_ = m; }
    void resetWorldToCameraMatrix() { viewOverride_.reset(); }
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
    Matrix4x4 projectionMatrix() const;
    void setProjectionMatrix(const Matrix4x4& m) { projectionOverride_ = m; }
    void resetProjectionMatrix() { projectionOverride_.reset(); }
    // The projection as the device draws with it; `renderIntoTexture` needs no flip on GL, so both
    // equal projectionMatrix() here.
    Matrix4x4 gpuProjectionMatrix(bool renderIntoTexture) const;
    std::array<Plane, 6> frustumPlanes() const;

    // ---- conversions ----
    Vector3 worldToViewportPoint(const Vector3& world) const;
    Vector3 worldToScreenPoint(const Vector3& world) const;
    Vector3 viewportToWorldPoint(const Vector3& viewport) const;
    Vector3 screenToWorldPoint(const Vector3& screen) const;
    Vector3 viewportToScreenPoint(const Vector3& viewport) const;
    Vector3 screenToViewportPoint(const Vector3& screen) const;

    // ---- frame ----
    // Raised around each render of this camera.
    Event<Camera&> onPreCull;
    Event<Camera&> onPreRender;
    Event<Camera&> onPostRender;
    // Raised for every camera.
    static Event<Camera&>& onPreCullAll();
    static Event<Camera&>& onPreRenderAll();
    static Event<Camera&>& onPostRenderAll();
    // Raised inside every camera's frame after its transparent renderers, with its target, viewport
    // and matrices bound: where geometry in the scene that is not a renderer (world-space canvases)
    // draws with the scene's depth.
    static Event<Camera&>& onRenderTransparentAll();

    void addCommandBuffer(CameraEvent at, std::shared_ptr<CommandBuffer> list);
    void removeCommandBuffer(CameraEvent at, const std::shared_ptr<CommandBuffer>& list);
    void removeCommandBuffers(CameraEvent at);
    void removeAllCommandBuffers();
    const std::vector<std::shared_ptr<CommandBuffer>>& getCommandBuffers(CameraEvent at) const;
    int commandBufferCount() const;

    // Renders now (the frame's render pass calls it for every enabled camera). Returns the
    // renderers it drew.
    std::vector<Renderer*> render();

    // Enabled cameras in ascending depth (stable for equal depths); main(): the first one tagged
    // "MainCamera", else null.
    static std::vector<Camera*> allCameras();
    static Camera* main();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    void runCommandBuffers(CameraEvent at);

    bool orthographic_ = false;
    float fieldOfView_ = 60.0f;
    float orthographicSize_ = 5.0f;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    std::optional<float> aspect_;
    ClearFlags clearFlags_ = ClearFlags::SolidColor;
    Color background_{0.19f, 0.30f, 0.47f, 0.0f};
    int cullingMask_ = -1;
    float depth_ = 0.0f;
    std::shared_ptr<RenderTexture> target_;
    std::shared_ptr<RenderTargetSet> targetBuffers_;
    Rect rect_{0.0f, 0.0f, 1.0f, 1.0f};
    std::optional<Matrix4x4> viewOverride_;
    std::optional<Matrix4x4> projectionOverride_;
    std::array<std::vector<std::shared_ptr<CommandBuffer>>, static_cast<int>(CameraEvent::Count)> lists_;
};

}  // namespace qelt
