/*
 * Draws a small screen on the render device and reads pixels back to check that masks cut what
 * lies outside them. Each test adds a mask component to the fixture's panel, then drawScreen
 * attaches the renderer, runs frames and returns the picture. Both kinds of mask go through
 * expectClipped, so they must agree at the same five points.
 */
#include "engine/core/RectTransform.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace qelt::testing {
namespace {

// A 64 x 64 screen: a 32 x 32 panel at the centre holding a full-screen red picture, and a green
// square left of the panel drawn after it.
class MaskRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        canvas = GameObject::createWithRectTransform("Canvas")->addComponent<Canvas>();
        // The panel covers 16..48 on both axes, while its child below covers the whole 0..64
        // screen. Red outside 16..48 therefore means the mask did not cut.
        panel = element("Panel", canvas->transform(), {0, 0}, {32, 32});
        element("Content", panel->transform(), {0, 0}, {64, 64})->setColor(Color(1, 0, 0, 1));
        // The centre lies at 32 - 27 = 5, so the square covers x 0..10. It is a sibling of the
        // panel, not a child, and must stay whole.
        element("Beside", canvas->transform(), {-27, 0}, {10, 10})->setColor(Color(0, 1, 0, 1));
    }
    Image* element(const char* name, Transform* parent, Vector2 centre, Vector2 size) {
        GameObject* go = GameObject::createWithRectTransform(name, parent);
        auto* rt = dynamic_cast<RectTransform*>(go->transform());
        rt->setSizeDelta(size);
        rt->setAnchoredPosition(centre);
        return go->addComponent<Image>();
    }
    std::shared_ptr<Texture2D> drawScreen() {
        std::string error;
        pass = SceneRenderer::attach(*engine, &error);
        EXPECT_TRUE(pass) << error;
        // The null result lets the caller stop at its ASSERT_TRUE instead of reading pixels that
        // were not drawn.
        if (!pass) return nullptr;
        frames(2);
        return RenderContext::get()->screen()->readPixels();
    }
    void TearDown() override {
        // The pass was attached to the engine, so it goes before the base fixture is torn down.
        pass.reset();
        RenderTest::TearDown();
    }
    void expectClipped(const Texture2D& screen) {
        EXPECT_TRUE(pixelNear(screen, 32, 32, {255, 0, 0, 255})) << "inside the panel";
        EXPECT_TRUE(pixelNear(screen, 18, 46, {255, 0, 0, 255})) << "inside, near a corner";
        EXPECT_TRUE(pixelNear(screen, 32, 8, {0, 0, 0, 255})) << "above the panel the picture is cut";
        EXPECT_TRUE(pixelNear(screen, 56, 32, {0, 0, 0, 255})) << "right of the panel";
        EXPECT_TRUE(pixelNear(screen, 4, 32, {0, 255, 0, 255}))
            << "an element after the panel is not clipped";
    }

    Canvas* canvas = nullptr;
    Image* panel = nullptr;
    std::unique_ptr<SceneRenderer> pass;
};

TEST_F(MaskRenderTest, RectMaskCutsTheContentToThePanel) {
    requireDevice();
    panel->gameObject()->addComponent<RectMask2D>();
    panel->setColor(Color(0, 0, 0, 0));
    auto screen = drawScreen();
    ASSERT_TRUE(screen);
    expectClipped(*screen);
}

TEST_F(MaskRenderTest, StencilMaskCutsTheContentToItsGraphicAndCanHideIt) {
    requireDevice();
    auto* mask = panel->gameObject()->addComponent<Mask>();
    mask->setShowMaskGraphic(false);
    panel->setColor(Color(0, 0, 1, 1));
    auto screen = drawScreen();
    ASSERT_TRUE(screen);
    expectClipped(*screen);

    // Shown, the mask's own blue lies under the red content; without the mask everything shows.
    mask->setEnabled(false);
    // The screen has to be drawn again before the change shows. The point read next is one that
    // expectClipped found black.
    frames(1);
    auto unmasked = RenderContext::get()->screen()->readPixels();
    EXPECT_TRUE(pixelNear(*unmasked, 32, 8, {255, 0, 0, 255}));
}

}  // namespace
}  // namespace qelt::testing
