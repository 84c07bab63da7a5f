#include "RenderTestSupport.h"

#include "engine/render/LineRenderer.h"

namespace qelt::testing {
namespace {

LineRenderer* makeLine(std::vector<Vector3> points, float width) {
    auto white = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
    auto* line = GameObject::create("Line")->addComponent<LineRenderer>();
    line->setPositions(std::move(points));
    line->setStartWidth(width);
    line->setEndWidth(width);
    line->setSharedMaterial(std::move(white));
    return line;
}

TEST_F(RenderTest, LineDrawsItsWidthAndColourGradientFacingTheCamera) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 24);
    Camera* camera = makeCamera(target);
    // A quarter unit wide (four pixels at half-height 1), red at its start, blue at its end.
    LineRenderer* line = makeLine({Vector3(-0.8f, 0, 0), Vector3(0.8f, 0, 0)}, 0.25f);
    line->setStartColor(Color(1, 0, 0, 1));
    line->setEndColor(Color(0, 0, 1, 1));
    frame();
    ASSERT_EQ(camera->render().size(), 1u);
    auto picture = target->readPixels();
    const auto left = picture->pixel(8, 31);
    const auto right = picture->pixel(56, 31);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[0], 60);
    EXPECT_TRUE(pixelNear(*picture, 32, 25, {0, 0, 0, 255})) << "outside the width";
    EXPECT_TRUE(pixelNear(*picture, 2, 31, {0, 0, 0, 255})) << "before its start";

    // In the object's space the line moves with the object.
    line->setUseWorldSpace(false);
    line->transform()->setPosition(Vector3(0, 0.5f, 0));
    camera->render();
    picture = target->readPixels();
    EXPECT_GT(picture->pixel(32, 15)[0] + picture->pixel(32, 15)[2], 200);
    EXPECT_TRUE(pixelNear(*picture, 32, 31, {0, 0, 0, 255}));
    EXPECT_NEAR(line->bounds().center.y, 0.5f, 1e-4f);
}

TEST_F(RenderTest, LineSeenThroughAPerspectiveCameraAndWithTooFewPoints) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 24);
    Camera* camera = makeCamera(target, false);
    // A vertical line to the right, drawn from bottom to top and seen from the front.
    makeLine({Vector3(1, -1, 0), Vector3(1, 1, 0)}, 0.3f);
    LineRenderer* single = makeLine({Vector3(0, 0, 0)}, 1.0f);
    frame();
    EXPECT_EQ(camera->render().size(), 1u) << "one point draws nothing";
    auto picture = target->readPixels();
    // At 5 units a 60 degree view is 5.77 units high: x = 1 lies 11 pixels right of the centre.
    EXPECT_TRUE(pixelNear(*picture, 43, 32, {255, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(*picture, 32, 32, {0, 0, 0, 255}));
    single->setPositionCount(2);
    EXPECT_EQ(single->getPosition(1), Vector3());
    EXPECT_EQ(single->getPosition(5), Vector3());
}

}  // namespace
}  // namespace qelt::testing
