/*
 * Records command lists and checks them through the recorded commands, through the pixels read
 * back after a run, or both. A list either goes straight to the render context, bringing its own
 * target and matrices, or is attached to a camera, which runs it at a chosen point of its render.
 * Colours differ between draws so that a pixel tells which one won there. The limits test only
 * records and draws nothing.
 */
#include "RenderTestSupport.h"
#include "TestShaders.h"

#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderContext.h"

namespace qelt::testing {
namespace {

std::vector<std::string> describe(const CommandBuffer& list) {
    std::vector<std::string> out;
    for (const auto& c : list.commands()) out.push_back(c.describe());
    return out;
}

TEST_F(RenderTest, CommandListIsRecordedInspectableAndReplayed) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 16);
    auto mesh = Mesh::quad();
    auto material = unlit(Color(0, 0, 1, 1));
    CommandBuffer list("Overlay");
    list.setRenderTarget(target);
    list.clearRenderTarget(true, true, Color(0, 1, 0, 1));
    // An orthographic view of x, y in -1..1 from the origin.
    list.setViewProjectionMatrices(Matrix4x4::scale(Vector3(1, 1, -1)),
                                   Matrix4x4::ortho(-1, 1, -1, 1, -1, 1));
    Matrix4x4 left = Matrix4x4::trs(Vector3(-0.5f, 0, 0), Quaternion::identity, Vector3(0.5f, 0.5f, 1));
    list.drawMesh(mesh, left, material);
    MaterialPropertyBlock red;
    red.setColor("_Color", Color(1, 0, 0, 1));
    Matrix4x4 right = Matrix4x4::trs(Vector3(0.5f, 0, 0), Quaternion::identity, Vector3(0.5f, 0.5f, 1));
    // The block overrides the material's blue for this draw alone. It does not show in the
    // description, so the two DrawMesh lines below are equal and only the pixels tell the draws
    // apart.
    list.drawMesh(mesh, right, material, 0, 0, &red);
    EXPECT_EQ(describe(list), (std::vector<std::string>{
                                  "SetRenderTarget texture 64x64",
                                  "ClearRenderTarget depth=true color=true (0.00, 1.00, 0.00, 1.00)",
                                  "SetViewProjectionMatrices",
                                  "DrawMesh Quad material=Qelt/Unlit submesh=0 instances=1",
                                  "DrawMesh Quad material=Qelt/Unlit submesh=0 instances=1",
                              }));
    // Recording kept the arguments: changing them afterwards does not change the list.
    left = Matrix4x4::identity;
    // A list that had kept the pointer passed above would now draw the right quad white.
    red.setColor("_Color", Color(1, 1, 1, 1));

    // Running does not use the list up. Each run first clears the target to green, so the second
    // cannot pass on pixels left by the first.
    for (int run = 0; run < 2; ++run) {
        RenderContext::get()->execute(list);
        auto picture = target->readPixels();
        EXPECT_TRUE(pixelNear(*picture, 16, 32, {0, 0, 255, 255})) << "run " << run;
        EXPECT_TRUE(pixelNear(*picture, 48, 32, {255, 0, 0, 255})) << "run " << run;
        EXPECT_TRUE(pixelNear(*picture, 32, 4, {0, 255, 0, 255})) << "run " << run;
    }
}

TEST_F(RenderTest, CameraRunsAttachedListsAtTheirPoints) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 24);
    Camera* camera = makeCamera(target);
    MeshRenderer* quad = makeQuad(Vector3(0, 0, 0), 1.0f, unlit(Color(1, 0, 0, 1)));

    // Before the opaque pass: a global colour the quad's second draw reads. After it: the quad again,
    // through the list, with a material that reads the global.
    auto tinted = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
    // Without a value of its own, the material falls back to the global of that name.
    tinted->properties().remove(Shader::propertyToID("_Color"));
    auto before = std::make_shared<CommandBuffer>("Before");
    before->setGlobalColor("_Color", Color(1, 1, 0, 1));
    auto after = std::make_shared<CommandBuffer>("After");
    // Nearer the camera than the quad at z = 0, so the depth test keeps it visible although the
    // blue redraw comes after it.
    Matrix4x4 small = Matrix4x4::trs(Vector3(0, 0, -1), Quaternion::identity, Vector3(0.25f, 0.25f, 1));
    after->drawMesh(Mesh::quad(), small, tinted);
    after->drawRenderer(quad, unlit(Color(0, 0, 1, 1)));
    camera->addCommandBuffer(CameraEvent::BeforeForwardOpaque, before);
    camera->addCommandBuffer(CameraEvent::AfterForwardOpaque, after);
    EXPECT_EQ(camera->commandBufferCount(), 2);
    camera->render();
    auto picture = target->readPixels();
    EXPECT_TRUE(pixelNear(*picture, 32, 32, {255, 255, 0, 255})) << "global colour from the list";
    EXPECT_TRUE(pixelNear(*picture, 20, 20, {0, 0, 255, 255})) << "renderer redrawn with the list's material";

    camera->removeCommandBuffer(CameraEvent::AfterForwardOpaque, after);
    camera->render();
    // The Before list is still attached and sets the yellow global again, but the quad's material
    // has its own red, which wins.
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {255, 0, 0, 255}));
    // The global outlives the list and the camera; left in place, it would colour materials
    // without their own _Color in later tests.
    Shader::globals().remove(Shader::propertyToID("_Color"));
}

TEST_F(RenderTest, InstancedDrawPlacesEveryInstance) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 16);
    Camera* camera = makeCamera(target);
    std::vector<Matrix4x4> matrices;
    for (float x : {-0.75f, 0.0f, 0.75f})
        matrices.push_back(Matrix4x4::trs(Vector3(x, 0, 0), Quaternion::identity, Vector3(0.25f, 0.25f, 1)));
    auto list = std::make_shared<CommandBuffer>("Grass");
    // Three matrices but a count of 2: x = -0.75 lands on pixel (-0.75 + 1) * 32 = 8 and x = 0 on
    // 32, while the third, at 56, must stay black.
    list->drawMeshInstanced(Mesh::quad(), 0, unlit(Color(1, 1, 1, 1)), 0, matrices, 2);
    camera->addCommandBuffer(CameraEvent::BeforeSkybox, list);
    RenderContext::get()->resetStats();
    camera->render();
    EXPECT_EQ(RenderContext::get()->drawCalls(), 1);
    auto picture = target->readPixels();
    EXPECT_TRUE(pixelNear(*picture, 8, 32, {255, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(*picture, 32, 32, {255, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(*picture, 56, 32, {0, 0, 0, 255})) << "only the first two instances";
}

// The counts are checked while recording, so this needs no device and a null material will do.
TEST(CommandBufferLimits, InstancedDrawsRefuseMoreThanTheLimitOrTheArray) {
    CommandBuffer list;
    std::vector<Matrix4x4> many(CommandBuffer::MaxInstances + 1, Matrix4x4::identity);
    EXPECT_THROW(list.drawMeshInstanced(Mesh::quad(), 0, nullptr, 0, many), std::invalid_argument);
    EXPECT_THROW(list.drawMeshInstanced(Mesh::quad(), 0, nullptr, 0, {Matrix4x4::identity}, 2),
                 std::invalid_argument);
    // The limit applies to the instances drawn, not to the array, so one matrix too many is
    // accepted with an explicit count. Left out, as in the first call, the count is the array's
    // size.
    list.drawMeshInstanced(Mesh::quad(), 0, nullptr, 0, many, CommandBuffer::MaxInstances);
    EXPECT_EQ(list.commands().at(0).count, CommandBuffer::MaxInstances);
}

TEST_F(RenderTest, TemporaryTargetsAndBlitWithAMaterial) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64);
    Camera* camera = makeCamera(target);
    camera->setBackgroundColor(Color(1, 1, 1, 1));
    std::string error;
    auto invert = Shader::create("Test/CopyOrInvert", kCopyOrInvertShader, &error);
    ASSERT_TRUE(invert) << error;
    auto list = std::make_shared<CommandBuffer>("Effect");
    list->getTemporaryRT("_Half", -2, -2);
    list->blit(RenderTargetIdentifier::cameraTarget(), RenderTargetIdentifier::temporary("_Half"));
    // Reads from the temporary target because a draw cannot reliably sample the texture it writes
    // to. Pass 1 turns the white background black; a plain copy would leave it white.
    list->blit(RenderTargetIdentifier::temporary("_Half"), RenderTargetIdentifier::cameraTarget(),
               std::make_shared<Material>(invert), 1);
    list->releaseTemporaryRT("_Half");
    camera->addCommandBuffer(CameraEvent::BeforeImageEffects, list);
    // A baseline instead of zero, so temporaries in use elsewhere do not upset the check.
    const int inUse = RenderTexture::temporaryCount(true);
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 10, 10, {0, 0, 0, 255}));
    EXPECT_EQ(RenderTexture::temporaryCount(true), inUse) << "released after the list";
    RenderTexture::releaseUnusedTemporaries();
}

}  // namespace
}  // namespace qelt::testing
