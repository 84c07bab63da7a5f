/*
 * Checks how grass tiles are culled, merged into instanced draws and recorded in a camera's
 * command buffer. A field gets its packed tiles, meshes and materials first and unpacks the
 * headers in Init; CheckVisible then ties it to a camera, rendering culls the tiles, and the next
 * CheckVisible records what became visible. Most tests read the recorded commands instead of
 * pixels, and the last one renders a picture to see the shader's effect. The fixture needs a
 * graphics device and the registered scene shaders.
 */
#include "tests/engine/render/RenderTestSupport.h"

#include <cstring>

#include "engine/render/CommandBuffer.h"
#include "engine/render/ComputeBuffer.h"
#include "engine/render/GraphicsDevice.h"
#include "src/scene/SceneShaders.h"
#include "src/scene/WindBlows.h"
#include "tests/src/scene/TileBlockBuilder.h"

namespace qelt::testing {
namespace {

using Builder = TileBlockBuilder;

class WindBlowsTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        requireDevice();
        // Registration has to come before the lookup of Qelt/Grass below.
        ASSERT_TRUE(SceneShaders::Register());
        camera = makeCamera(std::make_shared<RenderTexture>(64, 64, 16), false);
        grass = Shader::find("Qelt/Grass");
        ASSERT_TRUE(grass);
    }

    // Sets the fields before Init, which works from them. Two meshes and two materials make
    // indices 0 and 1 valid for the tiles; both material entries are the same object, so one key
    // is told from another by more than the material object.
    WindBlows* field(const std::vector<Builder::Tile>& tiles, float viewDistance = 10000.0f) {
        auto* go = GameObject::create("Grass");
        auto* wind = go->addComponent<WindBlows>();
        wind->TileDatas = Builder::build(tiles);
        wind->SizeX = 10;
        wind->SizeZ = 10;
        wind->PatchX = 5;
        wind->ViewDistance = viewDistance;
        wind->Meshes = {Mesh::quad(), Mesh::quad()};
        auto material = std::make_shared<Material>(grass);
        material->setColor(Color(0.3f, 0.9f, 0.2f, 1));
        wind->Materials = {material, material};
        wind->Init();
        return wind;
    }

    // What users do every frame: check, then the camera renders (and culls).
    void cycle(WindBlows* wind) {
        wind->CheckVisible(camera);
        camera->render();
        // The render only decides visibility. This second check picks the result up and records
        // the draws, so they reach the screen with the next render.
        wind->CheckVisible(camera);
    }

    // Lists the instance count of each direct instanced draw in recording order; other commands,
    // such as indirect draws or global settings, are skipped.
    static std::vector<int> instancedCounts(const WindBlows& wind) {
        std::vector<int> counts;
        for (const auto& c : wind.commandBuffer()->commands())
            if (c.kind == RenderCommand::Kind::DrawMeshInstanced) counts.push_back(c.count);
        return counts;
    }

    Camera* camera = nullptr;
    std::shared_ptr<Shader> grass;
};

TEST_F(WindBlowsTest, VisibleInstancesOfOneKeyAreMergedIntoBatchesOf1023) {
    // 4 x 550 = 2,200 instances of one mesh and material, then 600 + 600 of another key.
    std::vector<Builder::Tile> tiles;
    for (int i = 0; i < 4; ++i) tiles.push_back(Builder::gridTile(Vector3(-0.6f + 0.4f * i, 0, 0), 550));
    tiles.push_back(Builder::gridTile(Vector3(0, 0.3f, 0), 600, 1, 1));
    tiles.push_back(Builder::gridTile(Vector3(0, -0.3f, 0), 600, 1, 1));
    WindBlows* wind = field(tiles);
    wind->CheckVisible(camera);
    EXPECT_EQ(wind->currentCamera(), camera);
    EXPECT_EQ(camera->getCommandBuffers(CameraEvent::BeforeSkybox).size(), 1u);
    EXPECT_TRUE(instancedCounts(*wind).empty()) << "nothing is visible before the first cull";
    camera->render();
    wind->CheckVisible(camera);
    // Full batches are recorded as they fill and the remainders follow at the end: 2200 = 1023 +
    // 1023 + 154 for the first key and 1200 = 1023 + 177 for the second, so 154 comes after the
    // second key's full batch.
    EXPECT_EQ(instancedCounts(*wind), (std::vector<int>{1023, 1023, 1023, 154, 177}));
}

TEST_F(WindBlowsTest, DrawCallsOf1023OrMoreAreDrawnAloneAndBiggerOnesSplit) {
    WindBlows* wind =
        field({Builder::gridTile(Vector3(0, 0, 0), 100), Builder::gridTile(Vector3(0.2f, 0, 0), 1023),
               Builder::gridTile(Vector3(0.4f, 0, 0), 1022), Builder::gridTile(Vector3(0.6f, 0, 0), 1500)});
    cycle(wind);
    // 100 waits in the batch; 1023 alone; 1022 fills the batch (1023) and leaves 99; 1500 alone in two.
    EXPECT_EQ(instancedCounts(*wind), (std::vector<int>{1023, 1023, 1023, 477, 99}));
}

TEST_F(WindBlowsTest, RecordsOnlyWhenVisibilityChanges) {
    WindBlows* wind =
        field({Builder::gridTile(Vector3(0, 0, 0), 10), Builder::gridTile(Vector3(30, 0, 0), 10)});
    cycle(wind);
    ASSERT_EQ(instancedCounts(*wind), (std::vector<int>{10}));
    EXPECT_EQ(wind->tiles()[1].init != 0, true) << "a tile never seen keeps its instances packed";
    auto& list = *wind->commandBuffer();
    // The marker is a second command next to the single draw, which makes the size 2.
    list.setGlobalFloat("_Marker", 1);  // survives as long as nothing is re-recorded
    camera->transform()->setPosition(Vector3(0.1f, 0, -5));
    for (int i = 0; i < 3; ++i) cycle(wind);
    EXPECT_EQ(list.sizeInCommands(), 2u) << "moving the camera without a visibility change records nothing";

    camera->transform()->setPosition(Vector3(30, 0, -5));
    cycle(wind);
    // Recording starts from an emptied list: the marker is gone and only the new draw is left.
    EXPECT_EQ(list.sizeInCommands(), 1u);
    EXPECT_EQ(instancedCounts(*wind), (std::vector<int>{10}));
    // Becoming visible for the first time is what unpacks the second tile's instances.
    EXPECT_EQ(wind->tiles()[1].init, 0);
}

// A ViewDistance of 100 reaches 10 units: 9 x 9 = 81 is inside and 11 x 11 = 121 is outside.
// Compared with the plain distance, both tiles would be drawn.
TEST_F(WindBlowsTest, ViewDistanceIsComparedWithTheSquaredDistance) {
    // Camera at (0, 0, -5): tile centres 9 and 11 units away.
    auto near = Builder::gridTile(Vector3(0, 0, 4), 3);
    auto far = Builder::gridTile(Vector3(0, 0, 6), 5);
    WindBlows* wind = field({near, far}, 100.0f);
    cycle(wind);
    EXPECT_EQ(instancedCounts(*wind), (std::vector<int>{3}));

    WindBlows* none = field({near, far}, 0.0f);
    cycle(none);
    EXPECT_TRUE(instancedCounts(*none).empty());
}

TEST_F(WindBlowsTest, MalformedBlockIsRefusedWithAnErrorAndDrawsNothing) {
    auto block = Builder::build({Builder::gridTile(Vector3(0, 0, 0), 3)});
    // Offset 10 is the low byte of the first draw call's instance count, which was 3.
    block[10] = 9;  // the draw call claims more instances than the records name
    auto* wind = GameObject::create("Grass")->addComponent<WindBlows>();
    wind->TileDatas = block;
    wind->SizeX = 10;
    wind->ViewDistance = 1000;
    wind->Meshes = {Mesh::quad()};
    wind->Materials = {std::make_shared<Material>(grass)};
    wind->Init();
    EXPECT_TRUE(logged(LogType::Error, "WindBlows: grass tile 0"));
    EXPECT_TRUE(wind->tiles().empty());
    cycle(wind);
    EXPECT_EQ(wind->commandBuffer()->sizeInCommands(), 0u);
}

// SizeX, SizeZ and PatchX stay unset here. After logging its error Init must go on with an edge of
// 1, so that the field can still take a camera and run with no tiles.
TEST_F(WindBlowsTest, ZeroTileEdgeIsReplacedAfterItsError) {
    auto* wind = GameObject::create("Grass")->addComponent<WindBlows>();
    wind->TileDatas = Builder::build({});
    wind->Init();
    EXPECT_TRUE(logged(LogType::Error, "patchSizeOrigin为0"));
    EXPECT_EQ(wind->patchZ(), 1);
    cycle(wind);
    EXPECT_EQ(wind->currentCamera(), camera);
    EXPECT_EQ(wind->commandBuffer()->sizeInCommands(), 0u);
}

TEST_F(WindBlowsTest, IndirectPathFillsOneMatrixBufferAndArgumentsPerKey) {
    if (!GraphicsDevice::current()->supportsComputeShaders()) GTEST_SKIP() << "no compute shaders";
    std::vector<Builder::Tile> tiles;
    for (int i = 0; i < 4; ++i) tiles.push_back(Builder::gridTile(Vector3(-0.6f + 0.4f * i, 0, 0), 550));
    WindBlows* wind = field(tiles);
    auto indirect = std::make_shared<Material>(grass);
    indirect->enableKeyword("GRASS_INDIRECT");
    wind->SetIndirectMaterials({indirect});
    // The direct path runs first, so the four tiles are unpacked and visible before the switch,
    // which then fills the buffers at once without another cycle.
    cycle(wind);
    wind->SetIsUseIndirect(true);
    ASSERT_EQ(wind->computeBuffers().size(), 1u);
    const auto& matrices = wind->computeBuffers().at(0);
    EXPECT_EQ(matrices->count(), 2200);
    // A matrix is 16 floats of 4 bytes.
    EXPECT_EQ(matrices->stride(), 64);
    const auto bytes = matrices->getData();
    float last[16];
    // Copies the last of the 2200 matrices. They are stored column by column, so float 12 is m03,
    // the x position.
    std::memcpy(last, bytes.data() + 2199 * 64, 64);
    EXPECT_NEAR(last[12], wind->tiles()[3].drawcalls[0].matrices.back().m03, 1e-6f)
        << "tiles in order, instances in order";
    const auto args = wind->argsBuffers().at(0)->getData();
    std::uint32_t words[5];
    std::memcpy(words, args.data(), 20);
    // The words follow the usual indirect argument layout: 6 indices for a quad, then the instance
    // count, and the start instance as the last word.
    EXPECT_EQ(words[0], 6u);
    EXPECT_EQ(words[1], 2200u);
    EXPECT_EQ(words[4], 0u);
    ASSERT_EQ(wind->commandBuffer()->sizeInCommands(), 1u);
    EXPECT_EQ(wind->commandBuffer()->commands()[0].kind, RenderCommand::Kind::DrawMeshInstancedIndirect);

    wind->SetIsUseIndirect(false);
    EXPECT_TRUE(wind->computeBuffers().empty());
    EXPECT_TRUE(wind->argsBuffers().empty());
    // Switching back records the direct draws again at once: 2200 = 1023 + 1023 + 154.
    EXPECT_EQ(instancedCounts(*wind), (std::vector<int>{1023, 1023, 154}));

    wind->HideAll();
    EXPECT_TRUE(camera->getCommandBuffers(CameraEvent::BeforeSkybox).empty());
    EXPECT_EQ(wind->cullingGroup(), nullptr);
}

TEST_F(WindBlowsTest, GrassTileIsDrawnInItsColourAndPushedAside) {
    // One tile of three blades, 0.2 wide and as tall as the view, at x = -0.4, 0 and 0.4.
    Builder::Tile tile{Vector3(0, 0, 0), {{0, 0}}, {}};
    for (int i = 0; i < 3; ++i)
        tile.instances.push_back({0, Vector3(-0.4f + 0.4f * i, 0, 0), {}, {0.2f, 2, 1}, 255});
    WindBlows* wind = field({tile});
    auto target = camera->targetTexture();
    camera->setOrthographic(true);
    cycle(wind);
    // The cycle recorded the draws after its own render, so it takes one more to put the blades
    // into the target.
    camera->render();
    auto picture = target->readPixels();
    const auto mid = picture->pixel(32, 32);
    EXPECT_GT(mid[1], 60) << "the middle blade is green";
    EXPECT_GT(mid[1], mid[0] * 2);
    EXPECT_TRUE(pixelNear(*picture, 2, 32, {0, 0, 0, 255})) << "nothing left of the blades";
    // The view is 2 units high on 64 pixels, so the centre of column 25 lies at x = -0.2, between
    // the blades that end at -0.3 and start at -0.1.
    EXPECT_TRUE(pixelNear(*picture, 25, 32, {0, 0, 0, 255})) << "a gap between blades";

    // A pusher at the middle blade's root bends its upper half away; the root stays.
    Shader::setGlobalFloat("_PushStrength", 0.5f);
    Shader::setGlobalFloat("_PushRadius", 5.0f);
    Shader::setGlobalVector("_CharacterPos", Vector4(0.05f, 0, 0, 0));
    // No new check is needed: the recorded draws are replayed and pick up the changed shader
    // globals.
    camera->render();
    auto pushed = target->readPixels();
    int changed = 0;
    for (int y = 0; y < 64; ++y) changed += pushed->pixel(20, y)[1] != picture->pixel(20, y)[1] ? 1 : 0;
    EXPECT_GT(changed, 4) << "bent blades reach into the gap";
    // Shader globals outlive this test, so the push is switched off for the ones that follow.
    Shader::setGlobalFloat("_PushStrength", 0.0f);
}

}  // namespace
}  // namespace qelt::testing
