/*
 * Renders a fog-of-war mask from a camera looking straight down and checks which ground points
 * count as revealed. An object on the eye layer is drawn into the mask, and a blurred copy of the
 * mask is published to the scene shaders through global properties and a keyword. The tests place
 * a fog and an eye, run frames, then read single texels at world positions. A separate test checks
 * how a fog area corrects its radii and heights, for which an engine without rendering is enough.
 */
#include <gtest/gtest.h>

#include "engine/core/LayerMask.h"
#include "engine/core/Transform.h"
#include "engine/render/SceneRenderer.h"
#include "src/effects/FogArea.h"
#include "src/effects/FogOfWar.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace qelt {
namespace {

using testing::pixelNear;

constexpr int kEyeLayer = 9;

// A fog of war over a 60 x 20 area centred at the origin, drawn by the scene's own render pass, with
// one revealing object on the eye layer.
class FogOfWarTest : public testing::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The fog camera is expected to draw this layer alone, with the mask 1 << 9 = 512.
        LayerMask::SetLayerName(kEyeLayer, "Layer1");
    }
    void TearDown() override {
        pass.reset();
        RenderTest::TearDown();
        // Layer names and shader keywords are global state, so both are put back for the tests
        // that follow.
        LayerMask::ResetNames();
        Shader::disableKeyword("WAR_FOG_ON");
    }

    FogOfWar* makeFog(float halfWidth, float halfHeight, bool mark = true) {
        auto* go = GameObject::create("Fog");
        go->transform()->setPosition(Vector3(0, 20, 0));
        auto* camera = go->addComponent<Camera>();
        camera->setFarClipPlane(100);
        auto* fog = go->addComponent<FogOfWar>();
        // These are set after the component was added, so callers run a frame before they look at
        // the textures.
        fog->halfWidth = halfWidth;
        fog->halfHeight = halfHeight;
        fog->mark = mark;
        return fog;
    }

    GameObject* makeEye(const Vector3& at) {
        auto* go = GameObject::create("Eye");
        go->setLayer(kEyeLayer);
        go->transform()->setPosition(at);
        // The slab reaches 2 units to each side: an eye at x = -15 covers x from -17 to -13 and z
        // from -2 to 2.
        go->transform()->setLocalScale(Vector3(4, 0.1f, 4));
        go->addComponent<MeshFilter>()->setSharedMesh(Mesh::cube());
        go->addComponent<MeshRenderer>()->setSharedMaterial(unlit(Color(1, 1, 1, 1)));
        return go;
    }

    void attachPass() {
        std::string error;
        pass = SceneRenderer::attach(*engine, &error);
        ASSERT_TRUE(pass) << error;
    }

    // The red channel of `texture` at world point (x, 0, z) as the fog camera sees it.
    static int fogAt(FogOfWar& fog, RenderTexture& texture, float x, float z) {
        // Viewport y grows upwards while pixel rows grow downwards, hence the flip. A point with z
        // = 0 has v.y = 0.5 and lands on row 192 of 384. Points must lie strictly inside the view,
        // since a coordinate of 1 would give an index equal to the width.
        const Vector3 v = fog.mCamForFog->worldToViewportPoint(Vector3(x, 0, z));
        auto picture = texture.readPixels();
        return picture->pixel(int(v.x * texture.width()), int((1.0f - v.y) * texture.height()))[0];
    }

    std::unique_ptr<SceneRenderer> pass;
};

TEST_F(FogOfWarTest, TextureSizesFollowTheTruncatedAspectRatio) {
    struct Case {
        float halfWidth, halfHeight;
        int width;
    };
    // 30 / 10 = 3 gives 3 * 384 = 1152, while 25 / 10 = 2.5 is truncated to 2 and gives 768.
    for (const Case c : {Case{30, 10, 1152}, Case{25, 10, 768}}) {
        auto* fog = makeFog(c.halfWidth, c.halfHeight);
        frame();
        ASSERT_TRUE(fog->mFogBuff);
        EXPECT_EQ(fog->mFogBuff->width(), c.width);
        EXPECT_EQ(fog->mFogBuff->height(), 384);
        EXPECT_EQ(fog->mFogBuff->format(), RenderTexture::Format::R8);
        EXPECT_EQ(fog->mFogBuff2->width(), c.width);
        EXPECT_EQ(fog->mCamForFog->orthographicSize(), c.halfHeight);
        EXPECT_EQ(fog->mCamForFog->cullingMask(), 1 << kEyeLayer);
        // Without a clear, what earlier frames revealed stays in the texture.
        EXPECT_EQ(fog->mCamForFog->clearFlags(), Camera::ClearFlags::Nothing);
        EXPECT_LT(Vector3::distance(fog->transform()->forward(), -Vector3::up), 1e-4f);
        // Removed at once, so the next case runs with a single fog.
        destroyImmediate(fog->gameObject());
    }
}

TEST_F(FogOfWarTest, RevealedAreaStaysRevealedAcrossFramesAndBlursAtAQuarterSize) {
    requireDevice();
    attachPass();
    auto* fog = makeFog(30, 10);
    auto* eye = makeEye(Vector3(-15, 0, 0));
    frame();
    ASSERT_TRUE(fog->mFogBuff);
    EXPECT_GT(fogAt(*fog, *fog->mFogBuff, -15, 0), 200);
    EXPECT_LT(fogAt(*fog, *fog->mFogBuff, 15, 0), 20);

    eye->transform()->setPosition(Vector3(15, 0, 0));
    // Empties the pool of the first frame's textures, so the counts below come from the next two
    // frames alone.
    RenderTexture::releaseUnusedTemporaries();
    frames(2);
    // Both the old and the new place are seen; a place never visited is not.
    EXPECT_GT(fogAt(*fog, *fog->mFogBuff, -15, 0), 200);
    EXPECT_GT(fogAt(*fog, *fog->mFogBuff, 15, 0), 200);
    EXPECT_LT(fogAt(*fog, *fog->mFogBuff, 0, 7), 20);
    // The sampled copy trails one render behind and holds both places too.
    EXPECT_GT(fogAt(*fog, *fog->mFogBuff2, -15, 0), 150);
    EXPECT_GT(fogAt(*fog, *fog->mFogBuff2, 15, 0), 150);
    // The blur ran on two pooled 288 x 96 textures, given back after use.
    EXPECT_EQ(RenderTexture::temporaryCount(true), 0);
    EXPECT_EQ(RenderTexture::temporaryCount(false), 2);
    // Asks for a quarter of 1152 x 384 in the same format. The total stays at 2 because a pooled
    // texture is reused; another size or format would have raised it to 3.
    auto pooled = RenderTexture::getTemporary(288, 96, 0, RenderTexture::Format::R8);
    EXPECT_EQ(RenderTexture::temporaryCount(false), 2);
    RenderTexture::releaseTemporary(pooled);

    // The globals the scene shaders read.
    EXPECT_TRUE(Shader::isKeywordEnabled("WAR_FOG_ON"));
    EXPECT_EQ(Shader::globals().getTexture(Shader::propertyToID("g_WarFog")).target, fog->mFogBuff2);
    EXPECT_EQ(Shader::globals().getColor(Shader::propertyToID("g_WarFogCol")), Color(0, 1, 1, 1));
    // Disabling the component is enough to switch the fog off for the scene shaders.
    fog->setEnabled(false);
    EXPECT_FALSE(Shader::isKeywordEnabled("WAR_FOG_ON"));
}

TEST_F(FogOfWarTest, WithoutMarkOnlyTheCurrentPlaceIsSeen) {
    requireDevice();
    attachPass();
    auto* fog = makeFog(30, 10, false);
    auto* eye = makeEye(Vector3(-15, 0, 0));
    frame();
    eye->transform()->setPosition(Vector3(15, 0, 0));
    frame();
    EXPECT_LT(fogAt(*fog, *fog->mFogBuff, -15, 0), 20);
    EXPECT_GT(fogAt(*fog, *fog->mFogBuff, 15, 0), 200);
}

TEST_F(FogOfWarTest, NoBlurPassCopiesTheDownsampledTextureStraightBack) {
    requireDevice();
    attachPass();
    auto* fog = makeFog(30, 10);
    fog->blurIteration = 0;
    makeEye(Vector3(-15, 0, 0));
    // Two frames are needed because the sampled copy trails one render behind.
    frames(2);
    EXPECT_GT(fogAt(*fog, *fog->mFogBuff2, -15, 0), 200);
    EXPECT_LT(fogAt(*fog, *fog->mFogBuff2, 15, 0), 20);
}

TEST(FogAreaTest, EditingKeepsRadiiAndHeightsOrdered) {
    testing::TestEngine host;
    auto* area = GameObject::create("Area")->addComponent<FogArea>();
    area->StartRadius = 30;
    area->validate();
    EXPECT_EQ(area->StartRadius, 20);
    area->StartY = 5;
    // When the heights cross, the start gives way: 5 is cut to 2 and the end keeps its value.
    area->EndY = 2;
    area->validate();
    EXPECT_EQ(area->StartY, 2);
    // One call raises the end from -3 to 0 and pulls the start from 20 down to 0 with it.
    area->EndRadius = -3;
    area->validate();
    EXPECT_EQ(area->EndRadius, 0);
    EXPECT_EQ(area->StartRadius, 0);
}

}  // namespace
}  // namespace qelt
