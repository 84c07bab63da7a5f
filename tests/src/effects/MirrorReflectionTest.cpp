#include <gtest/gtest.h>

#include <algorithm>

#include "engine/assets/TextAsset.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/render/CommandBuffer.h"
#include "lua/LuaEnv.h"
#include "src/effects/MirrorReflection.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/MainLua.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace qelt {
namespace {

using testing::pixelNear;

// A floor mirror at y = 0 seen by a perspective camera from above and in front, a red cube above
// the floor and a green one below it.
class MirrorReflectionTest : public testing::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        screenTarget = std::make_shared<RenderTexture>(64, 64, 24);
        camera = makeCamera(screenTarget, false);
        camera->transform()->setPosition(Vector3(0, 1.5f, -4));
        camera->transform()->setRotation(Quaternion::euler(15, 0, 0));

        // A thin slab whose top face is the mirror plane y = 0 (the mirror's normal is the object's up).
        auto* floor = GameObject::create("Floor");
        floor->transform()->setLocalScale(Vector3(8, 0.001f, 8));
        floor->addComponent<MeshFilter>()->setSharedMesh(Mesh::cube());
        floorRenderer = floor->addComponent<MeshRenderer>();
        floorRenderer->setSharedMaterial(unlit(Color(0, 0, 1, 1)));
        floorMirror = floor->addComponent<MirrorReflection>();
        mirrorObject = GameObject::create("MirrorPlane");
        mirror = mirrorObject->addComponent<MirrorReflection>();

        red = cube(Vector3(0, 0.6f, 0), Color(1, 0, 0, 1));
        green = cube(Vector3(0, -1.6f, 0), Color(0, 1, 0, 1));
    }

    MeshRenderer* cube(const Vector3& at, const Color& color) {
        auto* go = GameObject::create("Cube");
        go->transform()->setPosition(at);
        go->transform()->setLocalScale(Vector3(0.6f, 0.6f, 0.6f));
        go->addComponent<MeshFilter>()->setSharedMesh(Mesh::cube());
        auto* r = go->addComponent<MeshRenderer>();
        r->setSharedMaterial(unlit(color));
        return r;
    }

    // The texel of a texture the size of the camera's target that shows world point `p` on screen.
    std::pair<int, int> texelOf(const Vector3& p, int size) const {
        const Vector3 v = camera->worldToViewportPoint(p);
        return {std::clamp(int(v.x * size), 0, size - 1), std::clamp(int((1.0f - v.y) * size), 0, size - 1)};
    }

    std::shared_ptr<RenderTexture> screenTarget;
    Camera* camera = nullptr;
    MeshRenderer* floorRenderer = nullptr;
    MirrorReflection* floorMirror = nullptr;
    GameObject* mirrorObject = nullptr;
    MirrorReflection* mirror = nullptr;
    MeshRenderer* red = nullptr;
    MeshRenderer* green = nullptr;
};

TEST_F(MirrorReflectionTest, ReflectionOfACubeAppearsMirroredAndWhatLiesBehindTheMirrorIsClipped) {
    requireDevice();
    mirror->Renderers = {red, green};
    mirror->TextureSize = 128;
    mirror->UpdateCommandCache();
    mirror->AddCommandBuffer(camera);
    camera->render();

    ASSERT_TRUE(mirror->reflectionTexture());
    EXPECT_EQ(mirror->reflectionTexture()->width(), 128);
    EXPECT_EQ(mirror->reflectionTexture()->height(), 128);
    auto picture = mirror->reflectionTexture()->readPixels();
    // The red cube shows where its mirror image (below the floor) would be seen, not where it stands.
    auto [mx, my] = texelOf(Vector3(0, -0.6f, 0), 128);
    EXPECT_TRUE(pixelNear(*picture, mx, my, {255, 0, 0, 255}));
    auto [ox, oy] = texelOf(Vector3(0, 0.6f, 0), 128);
    EXPECT_TRUE(pixelNear(*picture, ox, oy, {0, 0, 0, 0}));
    // The green cube under the mirror would appear above it; the oblique near plane cuts it away.
    auto [gx, gy] = texelOf(Vector3(0, 1.6f, 0), 128);
    EXPECT_TRUE(pixelNear(*picture, gx, gy, {0, 0, 0, 0}));
}

TEST_F(MirrorReflectionTest, SurfaceShaderShowsTheReflectionAndARemovedMirrorShowsBlack) {
    requireDevice();
    floorMirror->Resize();  // registers the effect shaders
    auto surface = std::make_shared<Material>(Shader::find("Qelt/Effects/MirrorSurface"));
    ASSERT_TRUE(surface->shader());
    surface->setColor(Color(0, 0, 1, 1));
    floorRenderer->setSharedMaterial(surface);
    green->gameObject()->setActive(false);
    floorMirror->Renderers = {red};
    floorMirror->UpdateCommandCache();
    floorMirror->AddCommandBuffer(camera);
    camera->render();

    auto picture = screenTarget->readPixels();
    // Looking at the floor in front of the cube, the eye meets the cube's mirror image.
    const auto hit = texelOf(Vector3(0, -0.6f, 0), 64);
    EXPECT_TRUE(pixelNear(*picture, hit.first, hit.second, {255, 0, 0, 255}, 8));
    // Far to the side the floor keeps its own colour.
    const auto [sx, sy] = texelOf(Vector3(2.5f, 0, 0), 64);
    EXPECT_TRUE(pixelNear(*picture, sx, sy, {0, 0, 255, 255}, 8));

    floorMirror->RemoveCommandBuffers();
    EXPECT_EQ(camera->commandBufferCount(), 0);
    EXPECT_FALSE(floorMirror->reflectionTexture());
    camera->render();
    picture = screenTarget->readPixels();
    EXPECT_TRUE(pixelNear(*picture, sx, sy, {0, 0, 0, 255}, 8));
}

// The path the game takes: the surface is about to be drawn, the bridge calls the script manager, and
// the script records the list for the camera, which draws the reflection in the same frame.
TEST_F(MirrorReflectionTest, ScriptManagerRecordsTheReflectionWhenTheSurfaceIsAboutToBeDrawn) {
    requireDevice();
    constexpr std::string_view script = R"(
        MirrorReflectionMgr = {calls = 0}
        function MirrorReflectionMgr.OnWillRenderObject(mirror)
            MirrorReflectionMgr.calls = MirrorReflectionMgr.calls + 1
            mirror:UpdateCommandCache()
            mirror:AddCommandBuffer(Camera.main)
        end
    )";
    CommonVar::IsQuitApp = false;
    MainLua::LuaDic.clear();
    MainLua::LuaDic["First.FirstLua"] =
        std::make_shared<TextAsset>("First.FirstLua", Bytes(script.begin(), script.end()));
    auto* host = GameObject::create("Launcher")->addComponent<MainLua>();
    ASSERT_NE(host->GetEnv(), nullptr);
    camera->gameObject()->setTag("MainCamera");
    floorMirror->Renderers = {red};
    floorMirror->TextureSize = 64;

    camera->render();
    EXPECT_EQ(host->GetEnv()->evaluate<int>("return MirrorReflectionMgr.calls"), 1);
    ASSERT_TRUE(floorMirror->reflectionTexture());
    auto picture = floorMirror->reflectionTexture()->readPixels();
    const auto [mx, my] = texelOf(Vector3(0, -0.6f, 0), 64);
    EXPECT_TRUE(pixelNear(*picture, mx, my, {255, 0, 0, 255}));
    camera->render();
    EXPECT_EQ(camera->commandBufferCount(), 1);  // recorded again in place
    destroyImmediate(host->gameObject());
    MainLua::LuaDic.clear();
}

TEST_F(MirrorReflectionTest, ListIsReRecordedInPlaceAndCulledAgainstTheMirroredFrustum) {
    auto* far = cube(Vector3(40, 0.6f, 0), Color(1, 1, 1, 1));  // far outside the view
    mirror->Renderers = {red, nullptr, far};
    mirror->UpdateCommandCache();
    ASSERT_TRUE(mirror->commandCache());
    ASSERT_EQ(mirror->commandCache()->size(), 2u);  // the null entry is skipped
    mirror->AddCommandBuffer(camera);
    auto list = mirror->commandBufferFor(camera);
    ASSERT_TRUE(list);
    ASSERT_EQ(camera->getCommandBuffers(CameraEvent::BeforeForwardAlpha).size(), 1u);

    std::vector<RenderCommand::Kind> kinds;
    for (const auto& c : list->commands()) kinds.push_back(c.kind);
    using K = RenderCommand::Kind;
    const std::vector<K> want{
        K::SetViewProjectionMatrices, K::SetRenderTarget, K::ClearRenderTarget, K::SetInvertCulling,
        K::EnableShaderKeyword,       K::SetGlobalVector, K::DrawRenderer,      K::DisableShaderKeyword,
        K::SetInvertCulling};
    EXPECT_EQ(kinds, want);
    EXPECT_EQ(list->commands()[6].renderer.get(), red);
    EXPECT_EQ(list->commands()[2].color, Color(0, 0, 0, 0));

    // Moving the camera and recording again reuses the same list on the camera.
    const Matrix4x4 before = list->commands()[0].view;
    camera->transform()->setPosition(Vector3(1, 2, -4));
    mirror->AddCommandBuffer(camera);
    EXPECT_EQ(mirror->commandBufferFor(camera), list);
    EXPECT_EQ(camera->getCommandBuffers(CameraEvent::BeforeForwardAlpha).size(), 1u);
    EXPECT_NE(list->commands()[0].view, before);
    EXPECT_EQ(list->commands().size(), want.size());
}

TEST_F(MirrorReflectionTest, EmptyRendererListRecordsOnlyStateAndSwappedShaderGetsFreshEntryInPlace) {
    mirror->UpdateCommandCache();
    mirror->AddCommandBuffer(camera);
    for (const auto& c : mirror->commandBufferFor(camera)->commands())
        EXPECT_NE(c.kind, RenderCommand::Kind::DrawRenderer) << c.describe();

    auto* other = GameObject::create("Mirror2")->addComponent<MirrorReflection>();
    other->Renderers = {green, red};
    other->UpdateCommandCache();
    const Bounds oldRedBounds = (*other->commandCache())[1].bounds;
    red->transform()->setPosition(Vector3(0, 3, 0));
    red->sharedMaterial()->setShader(Shader::find("Qelt/Lit"));
    other->UpdateCommandCache();
    const auto& cache = *other->commandCache();
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache[1].renderer.get(), red);
    EXPECT_EQ(cache[1].shader, Shader::find("Qelt/Lit"));
    EXPECT_NE(cache[1].bounds.center, oldRedBounds.center);
    EXPECT_EQ(cache[0].renderer.get(), green);
}

TEST_F(MirrorReflectionTest, RemoveWithoutAnyListStillBindsBlack) {
    floorMirror->RemoveCommandBuffers();
    const auto* block = floorRenderer->propertyBlock();
    ASSERT_NE(block, nullptr);
    const auto texture = block->properties().getTexture(Shader::propertyToID("_ReflectionTex"));
    ASSERT_TRUE(texture.picture);
    EXPECT_EQ(texture.picture->pixel(0, 0), (Texture2D::Pixel{0, 0, 0, 255}));
}

TEST_F(MirrorReflectionTest, DestroyedCameraIsSkippedAndDestroyedMirrorDetachesItsLists) {
    mirror->UpdateCommandCache();
    auto* second = makeCamera(nullptr);
    mirror->AddCommandBuffer(camera);
    mirror->AddCommandBuffer(second);
    destroyImmediate(second->gameObject());
    mirror->RemoveCommandBuffers();
    EXPECT_EQ(camera->commandBufferCount(), 0);

    mirror->AddCommandBuffer(camera);
    EXPECT_EQ(camera->commandBufferCount(), 1);
    destroyImmediate(mirrorObject);
    EXPECT_EQ(camera->commandBufferCount(), 0);
}

}  // namespace
}  // namespace qelt
