/*
 * Checks a camera's point conversions, its frustum planes and the box test that uses them against
 * values worked out by hand. All but the orthographic test start from one perspective camera whose
 * half-view at distance d is d wide, which keeps the sums short. The planes the camera returns go
 * straight into the visibility test.
 */
#include "RenderTestSupport.h"

#include "engine/math/Quaternion.h"
#include "engine/render/GeometryUtility.h"

namespace qelt::testing {
namespace {

constexpr float kEps = 1e-3f;

void expectNear(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, kEps) << "x";
    EXPECT_NEAR(got.y, want.y, kEps) << "y";
    EXPECT_NEAR(got.z, want.z, kEps) << "z";
}

class CameraMathTest : public RenderTest {
protected:
    // Perspective, 90 degrees, square, near 1, far 10, at the origin looking along +z.
    Camera* square90() {
        auto* camera = makeCamera(std::make_shared<RenderTexture>(64, 64), false);
        camera->transform()->setPosition(Vector3(0, 0, 0));
        camera->setFieldOfView(90.0f);
        camera->setNearClipPlane(1.0f);
        camera->setFarClipPlane(10.0f);
        return camera;
    }
};

TEST_F(CameraMathTest, PerspectiveConversionsMatchHandComputedPoints) {
    Camera* camera = square90();
    struct Case {
        Vector3 world;
        Vector3 viewport;
    };
    // At distance d, tan(45°) = 1 puts the view edges at x, y = ±d.
    const Case cases[] = {
        {{0, 0, 5}, {0.5f, 0.5f, 5}},
        {{5, 0, 5}, {1.0f, 0.5f, 5}},
        {{2.5f, 2.5f, 5}, {0.75f, 0.75f, 5}},
        {{-1, -2, 4}, {0.375f, 0.25f, 4}},
    };
    // Viewport x is 0.5 + x / 2d: for (-1, -2, 4) that is 0.5 - 1/8 = 0.375, and y is 0.5 - 2/8 =
    // 0.25. The z stays the distance in world units, which the way back needs to undo the
    // division.
    for (const auto& c : cases) {
        expectNear(camera->worldToViewportPoint(c.world), c.viewport);
        expectNear(camera->viewportToWorldPoint(c.viewport), c.world);
    }
    // Screen points are viewport points times the 64 pixel target: 0.75 * 64 = 48.
    expectNear(camera->worldToScreenPoint(Vector3(2.5f, 2.5f, 5)), Vector3(48, 48, 5));
    expectNear(camera->screenToWorldPoint(Vector3(48, 48, 5)), Vector3(2.5f, 2.5f, 5));
}

TEST_F(CameraMathTest, MovedAndTurnedCameraConvertsInItsOwnFrame) {
    Camera* camera = square90();
    // Turned 90° about y the camera looks along +x, its right side towards -z.
    camera->transform()->setPositionAndRotation(Vector3(1, 2, 3), Quaternion::euler(Vector3(0, 90, 0)));
    expectNear(camera->worldToViewportPoint(Vector3(6, 2, 3)), Vector3(0.5f, 0.5f, 5));
    // The offset from the camera is (5, 0, -2.5), so 5 ahead and 2.5 to the right: x is 0.5 + 2.5
    // / 10 = 0.75.
    expectNear(camera->worldToViewportPoint(Vector3(6, 2, 0.5f)), Vector3(0.75f, 0.5f, 5));
    expectNear(camera->viewportToWorldPoint(Vector3(0.75f, 0.5f, 5)), Vector3(6, 2, 0.5f));
}

TEST_F(CameraMathTest, OrthographicAndViewportRectConversions) {
    auto* camera = makeCamera(std::make_shared<RenderTexture>(64, 32));
    // The size is half the view's height. The point below gets x = 0.5 + 2/8 = 0.75 and y = 0.5 -
    // 1/4 = 0.25; its depth of 9 at z = 4 means the camera stands at z = -5.
    camera->setOrthographicSize(2.0f);
    // Aspect 2: the view spans x -4..4 and y -2..2.
    expectNear(camera->worldToViewportPoint(Vector3(2, -1, 4)), Vector3(0.75f, 0.25f, 9));
    expectNear(camera->viewportToWorldPoint(Vector3(0.75f, 0.25f, 9)), Vector3(2, -1, 4));
    camera->setRect(Rect(0.5f, 0.0f, 0.5f, 1.0f));
    const Rect r = camera->pixelRect();
    EXPECT_EQ(r.x, 32);
    EXPECT_EQ(r.width, 32);
    EXPECT_FLOAT_EQ(camera->aspect(), 1.0f);
    // The right half of the target holds the viewport: its centre is pixel (48, 16).
    expectNear(camera->worldToScreenPoint(Vector3(0, 0, 0)), Vector3(48, 16, 5));
}

TEST_F(CameraMathTest, FrustumPlanesAreTheHandComputedOnes) {
    Camera* camera = square90();
    const auto planes = camera->frustumPlanes();
    const float s = std::sqrt(0.5f);
    struct Want {
        Vector3 normal;
        float distance;
    };
    // Left, right, bottom, top, near, far, compared index by index. Normals point inwards, so
    // dot(normal, p) + distance is positive inside: at z = 5 the near plane gives 5 - 1 = 4 and
    // the far plane -5 + 10 = 5.
    const Want want[6] = {
        {{s, 0, s}, 0}, {{-s, 0, s}, 0}, {{0, s, s}, 0}, {{0, -s, s}, 0}, {{0, 0, 1}, -1}, {{0, 0, -1}, 10},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        expectNear(planes[static_cast<std::size_t>(i)].normal, want[i].normal);
        EXPECT_NEAR(planes[static_cast<std::size_t>(i)].distance, want[i].distance, kEps);
    }
}

TEST_F(CameraMathTest, BoxesAgainstTheFrustum) {
    Camera* camera = square90();
    const auto planes = camera->frustumPlanes();
    struct Case {
        const char* what;
        Vector3 center;
        Vector3 size;
        bool visible;
    };
    // The enclosing box has all its corners outside the frustum, so looking for a corner inside
    // would wrongly reject it. The box across the left plane is centred on that plane, where x =
    // -z.
    const Case cases[] = {
        {"inside", {0, 0, 5}, {1, 1, 1}, true},
        {"behind the camera", {0, 0, -5}, {1, 1, 1}, false},
        {"before the near plane", {0, 0, 0.25f}, {0.5f, 0.5f, 0.5f}, false},
        {"across the near plane", {0, 0, 1}, {0.5f, 0.5f, 0.5f}, true},
        {"beyond the far plane", {0, 0, 12}, {1, 1, 1}, false},
        {"across the far plane", {0, 0, 10}, {2, 2, 2}, true},
        {"left of the view", {-20, 0, 5}, {1, 1, 1}, false},
        {"across the left plane", {-5, 0, 5}, {1, 1, 1}, true},
        {"above the view", {0, 9, 5}, {1, 1, 1}, false},
        {"enclosing the frustum", {0, 0, 5}, {100, 100, 100}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeometryUtility::testPlanesAABB(planes, Bounds(c.center, c.size)), c.visible) << c.what;
}

}  // namespace
}  // namespace qelt::testing
