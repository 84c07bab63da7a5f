/*
 * Checks which objects a camera finds in view and how many draws it spends on them. The culling
 * group tests follow bounding spheres: a render of the target camera compares each sphere with its
 * last state and calls onStateChanged for the differences. The batching test merges quads under
 * one root, then moves things and checks both the draw count and the pixels. In both, nothing is
 * reported or counted until a camera renders.
 */
#include "RenderTestSupport.h"

#include "engine/render/CullingGroup.h"
#include "engine/render/RenderContext.h"
#include "engine/render/StaticBatch.h"
#include "engine/render/StaticBatchingUtility.h"

namespace qelt::testing {
namespace {

TEST_F(RenderTest, CullingGroupReportsVisibilityAndDistanceBandChangesOnce) {
    requireDevice();
    Camera* camera = makeCamera(std::make_shared<RenderTexture>(64, 64, 16));
    frame();
    CullingGroup group;
    group.setTargetCamera(camera);
    // In view, 4.5 units from the camera's surface distance; far right of the view; in view and near.
    group.setBoundingSpheres(
        {{Vector3(0, 0, 0), 0.5f}, {Vector3(10, 0, 0), 0.5f}, {Vector3(0.5f, 0.5f, -3), 0.5f}});
    // Two distances make three bands: 0 below 3, 1 from 3 to 8, and 2 beyond. Distance is measured
    // to the sphere's surface, so the second sphere is at about 11.18 - 0.5 = 10.68 and the third
    // at about 2.12 - 0.5 = 1.62.
    group.setBoundingDistances({3.0f, 8.0f});
    std::vector<CullingGroupEvent> events;
    group.onStateChanged = [&](const CullingGroupEvent& e) { events.push_back(e); };

    camera->render();
    // Spheres start out as invisible and in band 0. The first changes in both respects, the second
    // only in its band, the third only in visibility, so each gives one event.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].hasBecomeVisible());
    EXPECT_EQ(events[0].currentDistance, 1);
    EXPECT_FALSE(events[1].isVisible) << "only its band changed";
    EXPECT_FALSE(events[1].hasBecomeInvisible());
    EXPECT_EQ(events[1].currentDistance, 2);
    EXPECT_EQ(events[1].previousDistance, 0);
    EXPECT_TRUE(events[2].isVisible);
    EXPECT_EQ(events[2].currentDistance, 0);
    std::vector<int> visible;
    EXPECT_EQ(group.queryIndices(true, visible), 2);
    EXPECT_EQ(visible, (std::vector<int>{0, 2}));

    events.clear();
    camera->render();
    EXPECT_TRUE(events.empty()) << "nothing changed";

    // Spheres move in place; the count leaves the third out of the group.
    group.boundingSpheres()[1].position = Vector3(0.8f, 0, 0);
    group.boundingSpheres()[0].position = Vector3(0, 5, 0);
    // The first sphere now lies above the view, whose top is at y = 1, and the second has come
    // inside it.
    group.setBoundingSphereCount(2);
    camera->render();
    // The third sphere leaves the group without an event, although it was visible; isVisible
    // simply answers false for it from now on.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].hasBecomeInvisible());
    EXPECT_EQ(events[1].index, 1);
    EXPECT_TRUE(events[1].hasBecomeVisible());
    EXPECT_TRUE(group.isVisible(1));
    EXPECT_FALSE(group.isVisible(2));

    // Another camera does not test the group; a disposed group is tested by none.
    Camera* other = makeCamera(std::make_shared<RenderTexture>(64, 64, 16));
    frame();
    // This move is a change waiting to be noticed: a test of the group by the wrong camera, or
    // after dispose, would raise an event.
    group.boundingSpheres()[1].position = Vector3(20, 0, 0);
    events.clear();
    other->render();
    EXPECT_TRUE(events.empty());
    group.dispose();
    camera->render();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(group.isVisible(1)) << "the last state is kept";
}

TEST_F(RenderTest, CullingGroupCallbackMayDisposeItsGroup) {
    requireDevice();
    Camera* camera = makeCamera(std::make_shared<RenderTexture>(64, 64, 16));
    frame();
    auto group = std::make_unique<CullingGroup>();
    group->setTargetCamera(camera);
    // Both spheres come into view in the same render, so two events would be due. Disposing the
    // group inside the first call must stop the second.
    group->setBoundingSpheres({{Vector3(0, 0, 0), 0.5f}, {Vector3(0.2f, 0, 0), 0.5f}});
    int calls = 0;
    group->onStateChanged = [&](const CullingGroupEvent&) {
        ++calls;
        group->dispose();
    };
    camera->render();
    EXPECT_EQ(calls, 1);
    // The callback only disposes the group; the object is destroyed here, after the render has
    // returned. The next render must then no longer reach for it.
    group.reset();
    camera->render();
}

TEST_F(RenderTest, StaticBatchDrawsMeshesSharingAMaterialAsOneDraw) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 24);
    Camera* camera = makeCamera(target);
    auto red = unlit(Color(1, 0, 0, 1));
    MeshRenderer* a = makeQuad(Vector3(-0.5f, -0.5f, 0), 0.5f, red);
    MeshRenderer* b = makeQuad(Vector3(0.5f, 0.5f, 0), 0.5f, red);
    MeshRenderer* c = makeQuad(Vector3(0.5f, -0.5f, 0), 0.5f, unlit(Color(0, 0, 1, 1)));
    MeshRenderer* tinted = makeQuad(Vector3(-0.5f, 0.5f, 0), 0.5f, red);
    MaterialPropertyBlock green;
    green.setColor("_Color", Color(0, 1, 0, 1));
    tinted->setPropertyBlock(green);
    auto glass = unlit(Color(1, 1, 1, 0.5f));
    glass->setRenderQueue(Shader::TransparentQueue);
    MeshRenderer* window = makeQuad(Vector3(5, 5, 0), 0.5f, glass);
    auto* root = GameObject::create("Static");
    for (auto* r : {a, b, c, tinted, window}) r->transform()->setParent(root->transform(), true);
    frame();

    // The three batched quads are a, b and c.
    EXPECT_EQ(StaticBatchingUtility::combine(root), 3) << "own blocks and transparent materials draw alone";
    EXPECT_FALSE(window->staticBatch());
    ASSERT_TRUE(a->staticBatch());
    EXPECT_EQ(a->staticBatch(), c->staticBatch());
    // One batch can hold several materials, with a submesh for each: red for a and b, blue for c.
    EXPECT_EQ(a->staticBatch()->mesh()->subMeshCount(), 2);
    EXPECT_EQ(StaticBatchingUtility::combine(root), 0) << "already batched";

    // The root moves the batch with it; the members' own transforms no longer draw.
    root->transform()->setPosition(Vector3(0.1f, 0, 0));
    b->transform()->setPosition(Vector3(5, 5, 0));
    // Clears the counter so that the check below sees the draws of this one render.
    RenderContext::get()->resetStats();
    camera->render();
    // The window quad lies at about (5, 5), outside the view, and adds no draw.
    EXPECT_EQ(RenderContext::get()->drawCalls(), 3) << "red, blue and the tinted quad";
    auto picture = target->readPixels();
    // Rows run from the top; x = 0.1 moves the batch by 1.6 pixels.
    EXPECT_TRUE(pixelNear(*picture, 18, 48, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(*picture, 50, 16, {255, 0, 0, 255})) << "b stays where it was batched";
    EXPECT_TRUE(pixelNear(*picture, 50, 48, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(*picture, 16, 16, {0, 255, 0, 255}));
    // The quads are half a unit wide and leave a gap between them, so the middle shows the
    // background.
    EXPECT_TRUE(pixelNear(*picture, 32, 32, {0, 0, 0, 255}));
}

}  // namespace
}  // namespace qelt::testing
