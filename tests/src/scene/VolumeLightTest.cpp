/*
 * Exercises the light cone from its generated mesh and noise volume up to a frame in which a Lua
 * script takes part in drawing it. The first tests call the component directly and need only its
 * fields set before CreateMesh or LoadIfNeeded. The last one registers a script, starts the Lua
 * host and renders with a main camera, so that control goes from the camera to the script and back
 * into the component. The script table is static and has to be emptied again afterwards.
 */
#include "tests/engine/render/RenderTestSupport.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/TextAsset.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Texture3D.h"
#include "lua/LuaEnv.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/MainLua.h"
#include "src/scene/SceneResources.h"
#include "src/scene/VolumeLight.h"

namespace qelt::testing {
namespace {

class VolumeLightTest : public RenderTest {};

// Vertex 0 is the apex, 1 the base centre and 2 to 19 the rim. The 18 segments add two triangles
// each, one on the side and one on the base, so there are 18 x 2 x 3 = 108 indices; the last
// segment wraps from vertex 19 back to 2.
TEST_F(VolumeLightTest, ConeHasApexBaseCentreAndEighteenRimVerticesWithOutwardSides) {
    auto* go = GameObject::create("Shaft");
    auto* light = go->addComponent<VolumeLight>();
    light->Length = 4;
    light->Angle = 45;
    light->CreateMesh();
    auto mesh = go->getComponent<MeshFilter>()->sharedMesh();
    ASSERT_TRUE(mesh);
    const auto& v = mesh->vertices();
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(v[0], Vector3(0, 0, 0));
    EXPECT_EQ(v[1], Vector3(0, 0, 4));
    for (std::size_t i = 2; i < 20; ++i) {
        EXPECT_NEAR(v[i].z, 4.0f, 1e-5f);
        EXPECT_NEAR(std::hypot(v[i].x, v[i].y), 4.0f, 1e-4f) << "tan 45 x length";
    }
    EXPECT_NEAR(v[2].y, 4.0f, 1e-4f) << "the rim starts at the up vector";
    const auto& tris = mesh->subMesh(0);
    ASSERT_EQ(tris.indexCount, 108);
    const auto idx = mesh->getIndices(0);
    EXPECT_EQ(std::vector<std::uint32_t>(idx.begin(), idx.begin() + 6),
              (std::vector<std::uint32_t>{0, 3, 2, 2, 3, 1}));
    EXPECT_EQ(std::vector<std::uint32_t>(idx.end() - 6, idx.end()),
              (std::vector<std::uint32_t>{0, 2, 19, 19, 2, 1}))
        << "the last side closes the ring";

    light->Angle = 20;
    light->Length = 1;
    light->CreateMesh();
    EXPECT_EQ(go->getComponent<MeshFilter>()->sharedMesh(), mesh) << "the holder's mesh is reused";
    // A rebuild has to replace the old vertices; appending to them would give 40.
    EXPECT_EQ(mesh->vertices().size(), 20u);
    // Angle is measured from the axis to the side, not across the whole cone, so the rim radius is
    // tan 20 x 1, about 0.364.
    EXPECT_NEAR(mesh->vertices()[2].y, std::tan(20.0f * 3.14159265f / 180.0f), 1e-5f);
}

TEST_F(VolumeLightTest, NoiseVolumeIsTheBuiltInResourceLoadedOnlyWhenWanted) {
    auto bytes = SceneResources::LoadBytes(VolumeLight::NoiseResource);
    ASSERT_TRUE(bytes);
    // 64 x 64 x 64 voxels at one byte each, which is what the Alpha8 format below holds.
    ASSERT_EQ(bytes->size(), 262144u);
    const auto [lo, hi] = std::minmax_element(bytes->begin(), bytes->end());
    EXPECT_LT(*lo, 64) << "the noise spans a good part of the range";
    EXPECT_GT(*hi, 192);
    EXPECT_FALSE(SceneResources::LoadBytes("Shader/Noise3D/Other"));

    auto* light = GameObject::create("Shaft")->addComponent<VolumeLight>();
    light->LoadIfNeeded();
    EXPECT_FALSE(light->noiseTexture()) << "noise is off by default";
    light->NoiseEnable = true;
    light->LoadIfNeeded();
    auto texture = light->noiseTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 64);
    EXPECT_EQ(texture->depth(), 64);
    EXPECT_EQ(texture->format(), Texture3D::Format::Alpha8);
    EXPECT_EQ(texture->pixels(), *bytes);
    // A second call must keep the texture already loaded, hence the comparison of the pointers and
    // not of the pixels.
    light->LoadIfNeeded();
    EXPECT_EQ(light->noiseTexture(), texture);
}

TEST_F(VolumeLightTest, NoiseDataOfTheWrongSizeOrMissingIsRefusedWithItsError) {
    // One byte short of 64 cubed, so the size check has to be exact.
    const Bytes shorter(262143, 7);
    EXPECT_FALSE(VolumeLight::LoadTexture3D(&shorter, 64));
    EXPECT_TRUE(logged(LogType::Error, "Noise 3D Data file has not the proper size 64x64x64"));
    EXPECT_FALSE(VolumeLight::LoadTexture3D(nullptr, 64));
    EXPECT_TRUE(logged(LogType::Error, "Fail to open Noise 3D Data"));
    // The edge length is a parameter: 2 x 2 x 2 = 8 bytes are accepted with an edge of 2.
    const Bytes small(8, 255);
    auto texture = VolumeLight::LoadTexture3D(&small, 2);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixels(), small);
}

TEST_F(VolumeLightTest, EditorChangeRaisesLengthToOne) {
    auto* light = GameObject::create("Shaft")->addComponent<VolumeLight>();
    light->Length = 0.25f;
    light->validate();
    EXPECT_EQ(light->Length, 1.0f);
}

// The game's path: the cone is about to be drawn, the bridge calls the script manager, which loads
// the noise, fills the property block and takes the camera's two lists.
TEST_F(VolumeLightTest, ScriptManagerIsCalledBeforeTheConeIsDrawnAndItsListsAreRemovedLater) {
    requireDevice();
    constexpr std::string_view script = R"(
        VolumeLightMgr = {calls = 0}
        function VolumeLightMgr.OnWillRenderObject(light)
            VolumeLightMgr.calls = VolumeLightMgr.calls + 1
            light.NoiseEnable = true
            light:LoadIfNeeded()
            light.Prop:SetFloat("_NoiseIntensity", light.NoiseIntensity)
            local lists = light:CommandBuffersFor(Camera.main)
            VolumeLightMgr.lists = #lists
            VolumeLightMgr.noise = light._noiseTex ~= nil
        end
    )";
    CommonVar::IsQuitApp = false;
    MainLua::LuaDic.clear();
    // The script is registered before the MainLua component is added, so that it is in place when
    // the component sets up its environment.
    MainLua::LuaDic["First.FirstLua"] =
        std::make_shared<TextAsset>("First.FirstLua", Bytes(script.begin(), script.end()));
    auto* host = GameObject::create("Launcher")->addComponent<MainLua>();
    ASSERT_NE(host->GetEnv(), nullptr);
    Camera* camera = makeCamera(std::make_shared<RenderTexture>(64, 64, 16), false);
    // Camera.main in the script finds the camera by this tag.
    camera->gameObject()->setTag("MainCamera");

    auto* go = GameObject::create("Shaft");
    go->transform()->setRotation(Quaternion::euler(0, 180, 0));  // pointing back at the camera
    auto* light = go->addComponent<VolumeLight>();
    light->Length = 3;
    light->CreateMesh();
    go->addComponent<MeshRenderer>()->setSharedMaterial(unlit(Color(1, 1, 1, 1)));

    // Two frames give two script calls, yet the script must still get 2 lists the second time and
    // the camera must hold 2, not 4.
    camera->render();
    camera->render();
    auto* env = host->GetEnv();
    EXPECT_EQ(env->evaluate<int>("return VolumeLightMgr.calls"), 2);
    EXPECT_EQ(env->evaluate<int>("return VolumeLightMgr.lists"), 2);
    EXPECT_TRUE(env->evaluate<bool>("return VolumeLightMgr.noise"));
    // The script wrote this value through light.Prop, so reading it here shows that Lua and C++
    // work on the same property block.
    EXPECT_EQ(light->Prop().getFloat("_NoiseIntensity"), 1.0f);
    EXPECT_EQ(light->cameraCount(), 1u);
    EXPECT_EQ(camera->getCommandBuffers(CameraEvent::BeforeImageEffects).size(), 2u)
        << "asking again reuses the camera's lists";

    light->RemoveCommandBuffers();
    EXPECT_TRUE(camera->getCommandBuffers(CameraEvent::BeforeImageEffects).empty());
    EXPECT_EQ(light->cameraCount(), 0u);
    // LuaDic is static and outlives the test, so the script is taken out again before another test
    // starts a MainLua.
    destroyImmediate(host->gameObject());
    MainLua::LuaDic.clear();
}

}  // namespace
}  // namespace qelt::testing
