/*
 * Renders small images through script calls and reads pixels back to check which target received
 * which colour. One case records a command buffer with two colour targets and a blit, the other
 * points a camera at a set of colour and depth buffers. SetUp opens the graphics device, creates
 * the shaders and places the camera; Lua then builds the targets and renders, and C++ reaches the
 * textures through the camera. Colours are chosen so that an inverted or swapped output shows up
 * in the pixel checks.
 */
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/render/TestShaders.h"
#include "tests/src/scriptlib/ScriptUtilFixture.h"

namespace qelt::test {
namespace {

using qelt::testing::pixelNear;

// A camera "Cam" at (0, 0, -5) looking along +z over x, y in -1..1, and the shaders the scripts
// find by name: two colour outputs, and a copy (pass 0) or inversion (pass 1).
class RenderTargetScriptTest : public ScriptUtilFixture {
protected:
    void SetUp() override {
        ScriptUtilFixture::SetUp();
        // A skip inside SetUp also keeps the test body from running, so machines without a device
        // report a skip and not a failure.
        if (GraphicsDevice::open() == nullptr)
            GTEST_SKIP() << "no EGL/GLES 3 device: " << GraphicsDevice::error();
        std::string error;
        ASSERT_TRUE(Shader::create("Test/TwoOutputs", qelt::testing::kTwoOutputsShader, &error)) << error;
        ASSERT_TRUE(Shader::create("Test/CopyOrInvert", qelt::testing::kCopyOrInvertShader, &error)) << error;
        GameObject* go = GameObject::create("Cam");
        go->transform()->setPosition(Vector3(0, 0, -5));
        camera = go->addComponent<Camera>();
        camera->setOrthographic(true);
        // The orthographic size is half the view height, so 1 shows y from -1 to 1, and the square
        // targets give x the same range.
        camera->setOrthographicSize(1.0f);
        camera->setBackgroundColor(Color(0, 0, 0, 1));
        env->doString("function Cam() return GameObject.Find('Cam'):GetComponent('Camera') end");
    }
    Camera* camera = nullptr;
};

TEST_F(RenderTargetScriptTest, CommandListWithSeveralTargetsAndAnInvertingBlit) {
    // The four commands are set targets, clear, draw and blit. Scaling the quad by 4 makes it
    // cover the whole view. The list runs after everything else, so the camera's own clear cannot
    // wipe the blitted result. Invalid arguments raise an error when the command is recorded, not
    // when it is rendered: the shader has passes 0 and 1, so pass 2 is refused, as is an empty
    // list of colour buffers, and the count stays at 4.
    run(R"(
        local cam = Cam()
        cam.targetTexture = RenderTexture(32, 32, 0)
        local a, b = RenderTexture(32, 32, 0), RenderTexture(32, 32, 24)
        local mat = Material(Shader.Find('Test/TwoOutputs'))
        mat.color = Color(1, 0, 0, 1)
        local invert = Material(Shader.Find('Test/CopyOrInvert'))
        local cmd = CommandBuffer()
        cmd.name = 'Gbuffer'
        LuaCallHostUtil.SetCmdTargetBuffers(cmd, {RenderTargetIdentifier(a), RenderTargetIdentifier(b)},
                                            RenderTargetIdentifier(b))
        cmd:ClearRenderTarget(true, true, Color(0, 0, 0, 1))
        cmd:DrawMesh(Mesh.Quad(), Matrix4x4.Scale(Vector3(4, 4, 1)), mat)
        -- b holds the inverse of red (cyan); inverted again it lands red in the camera's target
        LuaCallHostUtil.Blit(cmd, RenderTargetIdentifier(b),
                             RenderTargetIdentifier(BuiltinRenderTextureType.CameraTarget), invert, 1)
        cam:AddCommandBuffer(CameraEvent.AfterEverything, cmd)
        assert(cam.commandBufferCount == 1 and cmd.sizeInCommands == 4 and cmd.name == 'Gbuffer')
        cam:Render()

        local ok, err = pcall(LuaCallHostUtil.Blit, cmd, RenderTargetIdentifier(a), RenderTargetIdentifier(b),
                              invert, 2)
        assert(not ok and tostring(err):find('pass 2', 1, true), tostring(err))
        ok, err = pcall(LuaCallHostUtil.SetCmdTargetBuffers, cmd, {}, RenderTargetIdentifier(b))
        assert(not ok and tostring(err):find('no colour buffers', 1, true), tostring(err))
        assert(cmd.sizeInCommands == 4, 'a refused command is not recorded')
    )");
    const auto& lists = camera->getCommandBuffers(CameraEvent::AfterEverything);
    ASSERT_EQ(lists.size(), 1u);
    // The textures are locals of the script, so C++ gets at them through the first recorded
    // command, which holds the targets in the order they were given.
    const auto& targets = lists[0]->commands().at(0).targets;
    ASSERT_EQ(targets.size(), 2u);
    // The shader writes the material colour to the first target and its inverse to the second: red
    // gives (255, 0, 0) and cyan (0, 255, 255). The blit inverts cyan back to red for the camera.
    EXPECT_TRUE(pixelNear(*targets[0].texture->readPixels(), 16, 16, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(*targets[1].texture->readPixels(), 16, 16, {0, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(*camera->targetTexture()->readPixels(), 16, 16, {255, 0, 0, 255}));
}

TEST_F(RenderTargetScriptTest, CameraTargetBuffersFromScripts) {
    auto* quad = GameObject::create("Quad");
    quad->addComponent<MeshFilter>()->setSharedMesh(Mesh::quad());
    auto material = std::make_shared<Material>(Shader::find("Test/TwoOutputs"));
    material->setColor(Color(0, 1, 0, 1));
    quad->addComponent<MeshRenderer>()->setSharedMaterial(material);
    // All colour buffers of a set must share one size. The second call mixes 32 and 16 and is
    // refused before rendering, so the camera still draws into c0 and c1.
    run(R"(
        local cam = Cam()
        local c0, c1, d = RenderTexture(32, 32, 0), RenderTexture(32, 32, 0), RenderTexture(32, 32, 24)
        LuaCallHostUtil.SetTargetBuffers(cam, {c0.colorBuffer, c1.colorBuffer}, d.depthBuffer)
        assert(cam.pixelWidth == 32 and d.depthBuffer.isDepth and not c0.colorBuffer.isDepth)
        local ok, err = pcall(LuaCallHostUtil.SetTargetBuffers, cam,
                              {c0.colorBuffer, RenderTexture(16, 16, 0).colorBuffer}, d.depthBuffer)
        assert(not ok and tostring(err):find('one size', 1, true), tostring(err))
        cam:Render()
    )");
    ASSERT_TRUE(camera->targetBuffers()) << "a refused set keeps the one before";
    const auto& colors = camera->targetBuffers()->colors();
    EXPECT_TRUE(pixelNear(*colors[0]->readPixels(), 16, 16, {0, 255, 0, 255}));
    // The inverse of green is magenta, which tells the second output apart from a copy of the
    // first.
    EXPECT_TRUE(pixelNear(*colors[1]->readPixels(), 16, 16, {255, 0, 255, 255}));
    // Pixel 2 of 32 lies at about -0.84 in a view from -1 to 1, outside the quad, so it shows the
    // background colour. The second target must therefore be cleared as well, and not with an
    // inverted colour.
    EXPECT_TRUE(pixelNear(*colors[1]->readPixels(), 2, 2, {0, 0, 0, 255})) << "cleared around the quad";
    // Clearing gives up the whole set: the camera has no target texture and its width no longer
    // follows the 32 pixel buffers.
    run(R"(
        local cam = Cam()
        LuaCallHostUtil.ClearTargetBuffers(cam)
        assert(cam.targetTexture == nil and cam.pixelWidth ~= 32)
    )");
    EXPECT_FALSE(camera->targetBuffers());
}

}  // namespace
}  // namespace qelt::test
