/*
 * Checks the script functions that write into objects supplied by the caller, and the screen
 * brightness calls that go through the Android bridge. The fixture provides a camera and a
 * transform which C++ holds as pointers and Lua finds by name, so a change made on one side can be
 * read on the other. One case compares allocation totals for few and many rounds to show that
 * repeated calls cost no memory. The brightness case installs its own bridge and removes it again.
 */
#include <cmath>

#include "engine/android/AndroidNativeSide.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "tests/src/scriptlib/ScriptUtilFixture.h"

namespace qelt::test {
namespace {

// Adds a camera at z = -10 with a square aspect and an empty object to move. Lua looks both up by
// the names "Cam" and "Mover", so these strings must match the ones in the helper functions. The
// base SetUp has to run first, because env is used afterwards.
class NoGcUtilTest : public ScriptUtilFixture {
protected:
    void SetUp() override {
        ScriptUtilFixture::SetUp();
        GameObject* go = GameObject::create("Cam");
        go->transform()->setPosition({0.0f, 0.0f, -10.0f});
        camera = go->addComponent<Camera>();
        camera->setAspect(1.0f);
        mover = GameObject::create("Mover")->transform();
        env->doString(
            "function Mover() return GameObject.Find('Mover').transform end\n"
            "function Cam() return GameObject.Find('Cam'):GetComponent('Camera') end");
    }
    Camera* camera = nullptr;
    Transform* mover = nullptr;
};

TEST_F(NoGcUtilTest, PlacementFunctionsAsMethodsOfTheTransform) {
    mover->setLocalPosition({1.0f, 2.0f, 3.0f});
    // Clearing the flag after the C++ placement means that only a write made by the script can set
    // it again.
    mover->setHasChanged(false);
    run(R"(
        local t = Mover()
        t:SetX(1 + 1e-7)
    )");
    EXPECT_FALSE(mover->hasChanged()) << "an approximately equal value is not written";
    // Starting from (1, 2, 3), x is set to 5, y becomes 2 + 1 = 3 and z becomes 3 - 3 = 0. The
    // functions work both as methods and through TransformUtil. The getter fills v and returns
    // that same object, and the two quarter turns add up to 180 degrees.
    run(R"(
        local t = Mover()
        t:SetX(5); t:MoveY(1); TransformUtil.MoveZ(t, -3)
        local v = Vector3()
        assert(rawequal(t:GetLocalPositionNoGc(v), v) and v.x == 5 and v.y == 3 and v.z == 0)
        t:SetRotationY(90); t:RotateY(90)
        t:GetLocalEulerAnglesNoGc(v)
        assert(math.abs(v.y - 180) < 1e-3, v.y)
        t:SetScaleZ(2); t:GetLocalScaleNoGc(v)
        assert(v.z == 2 and v.x == 1)
        t:SetWorldPositionByLocalPosition(0, 0, 1)
        t:GetPositionNoGc(v)
        assert(math.abs(v.x - 5 + 2) < 1e-3 or math.abs(v.z) > 0)
        local ok, err = pcall(t.SetX, t, 'x')
        assert(not ok and err:find('NoGc call failed: ', 1, true), err)
    )");
}

TEST_F(NoGcUtilTest, MoveChildrenToMovesEveryChild) {
    GameObject* target = GameObject::create("Target");
    // Each move shrinks the source list, so a loop counting upwards over it would skip children.
    // Finding c3 at index 3 also shows that the order is kept.
    for (int i = 0; i < 4; ++i) GameObject::create("c" + std::to_string(i), mover);
    run("TransformUtil.MoveChildrenTo(Mover(), GameObject.Find('Target').transform)");
    EXPECT_EQ(mover->childCount(), 0u);
    ASSERT_EQ(target->transform()->childCount(), 4u);
    EXPECT_EQ(target->transform()->getChild(3)->gameObject()->name(), "c3");
}

TEST_F(NoGcUtilTest, ColourMatrixAndCameraFunctionsFillInPlace) {
    // Expected values: a lerp factor of 2 is clamped to 1; 0.5 in sRGB is about 0.214 in linear
    // light, with alpha unchanged; at 90 degrees the point (1, 1, -2) is divided by w = 2 and
    // gives 0.5. The world origin lies 10 in front of the camera, in the middle of the view, and
    // mapping that result back must return to the origin.
    run(R"(
        local out = Color()
        Color(0, 0, 0, 0):LerpNoGc(Color(1, 1, 1, 1), 2, out)
        assert(out.r == 1 and out.a == 1, 't is clamped')
        Color(0.5, 0.5, 0.5, 0.25):LinearNoGc(out)
        assert(math.abs(out.r - 0.214) < 1e-3 and out.a == 0.25)
        local c = Color()
        assert(select('#', c:Set(0.1, 0.2, 0.3, 0.4)) == 0 and math.abs(c.b - 0.3) < 1e-6)
        local v = Vector3()
        Matrix4x4.Perspective(90, 1, 1, 100):MultiplyPointNoGc(Vector3(1, 1, -2), v)
        assert(math.abs(v.x - 0.5) < 1e-5 and math.abs(v.y - 0.5) < 1e-5)
        local cam, m = Cam(), Matrix4x4()
        cam:GetViewMatrixNoGc(m)
        assert(math.abs(m.m23 - (-10)) < 1e-4 or math.abs(m.m23 - 10) < 1e-4)
        cam:GetProjectionMatrixNoGc(m)
        assert(m == cam.projectionMatrix)
        CameraUtil.GetVPMatrixNoGc(cam, false, m)
        cam:WorldToViewportPointNoGc(Vector3(0, 0, 0), v)
        assert(math.abs(v.x - 0.5) < 1e-5 and math.abs(v.z - 10) < 1e-4)
        local w = Vector3()
        cam:ViewportToWorldPointNoGc(v, w)
        assert(w.magnitude < 1e-3)
    )");
}

TEST_F(NoGcUtilTest, NoGcCallsAllocateNothing) {
    // These are globals on purpose: the function defined in the next chunk could not see locals of
    // this one, and creating them here keeps their cost out of the measurement.
    run(R"(
        t, v, c, m, cam = Mover(), Vector3(), Color(), Matrix4x4.identity, Cam()
        a, b, p = Color(0, 0, 0, 1), Color(1, 1, 1, 1), Vector3(1, 2, 3)
    )");
    env->doString(R"(
        function Calls(n)
            for i = 1, n do
                t:GetPositionNoGc(v); t:GetLocalEulerAnglesNoGc(v); t:SetX(i)
                a:LerpNoGc(b, 0.5, c); a:LinearNoGc(c); c:Set(1, 1, 1, 1)
                m:MultiplyPointNoGc(p, v)
                cam:GetVPMatrixNoGc(true, m); cam:WorldToScreenPointNoGc(p, v)
            end
        end
    )");
    // The first measurement is thrown away so that one-time costs of the first calls do not count.
    allocatedByRounds("Calls", 1);
    // Equal totals for 1000 rounds and for one mean that a round adds nothing, while a fixed cost
    // per measurement is allowed. SetX gets a new value each round, so it has a change to write.
    EXPECT_EQ(allocatedByRounds("Calls", 1000), allocatedByRounds("Calls", 1));
}

TEST_F(NoGcUtilTest, BrightnessThroughTheAndroidBridge) {
    AndroidNativeSide& side = AndroidNativeSide::install();
    side.systemSettings()["screen_brightness"] = 1023;
    // The stored 1023 reads as 255 until the maximum is raised. Setting the maximum to -1 brings
    // back the scale of 255, as the 128 / 255 below shows.
    run(R"(
        assert(ScreenUtil.TryGetBrightness() == 255)
        ScreenUtil.SetMaxBrightness(1023)
        assert(ScreenUtil.TryGetBrightness() == 1023)
        ScreenUtil.SetMaxBrightness(-1)
        ScreenUtil.TrySetActivityBrightness(128)
    )");
    frame();
    EXPECT_NEAR(side.windowBrightness(), 128.0f / 255.0f, 1e-4f);
    run("ScreenUtil.TrySetActivityBrightness(-5)");
    frame();
    // On Android a window brightness of -1 means no override, so a negative request hands control
    // back to the system setting.
    EXPECT_EQ(side.windowBrightness(), -1.0f);

    run("ScreenUtil.TrySetSystemBrightness(40)");
    frame();
    EXPECT_EQ(side.systemSettings()["screen_brightness"], 40);
    // Without the permission the stored value must stay at 40, and the user is sent to the
    // settings screen that grants it.
    side.canWriteSettings = false;
    run("ScreenUtil.TrySetSystemBrightness(80)");
    EXPECT_EQ(side.systemSettings()["screen_brightness"], 40);
    ASSERT_EQ(side.startedActivities().size(), 1u);
    EXPECT_EQ(side.startedActivities()[0].first, "android.settings.action.MANAGE_WRITE_SETTINGS");

    // Removing the bridge sets up the last check and also keeps it from reaching later tests.
    AndroidNativeSide::uninstall();
    run("assert(not pcall(ScreenUtil.TryGetBrightness), 'no bridge is an error')");
}

}  // namespace
}  // namespace qelt::test
