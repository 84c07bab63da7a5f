#include <fstream>
#include <iterator>

#include "engine/assets/Font.h"
#include "engine/core/RectTransform.h"
#include "engine/render/CanvasRenderer.h"
#include "engine/render/GlyphAtlas.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderContext.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace qelt::testing {
namespace {

std::shared_ptr<Font> dejaVu() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.empty() ? nullptr : std::make_shared<Font>("DejaVuSans", std::move(bytes));
}

// A 64 x 64 screen with an overlay canvas over it, drawn by the client's own render pass.
class CanvasRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        canvas = GameObject::createWithRectTransform("Canvas")->addComponent<Canvas>();
    }

    // An element of `size` whose centre is `centre` pixels from the screen's centre.
    template <class G>
    G* element(const char* name, Vector2 centre, Vector2 size) {
        GameObject* go = GameObject::createWithRectTransform(name, canvas->transform());
        auto* rt = dynamic_cast<RectTransform*>(go->transform());
        rt->setSizeDelta(size);
        rt->setAnchoredPosition(centre);
        return go->addComponent<G>();
    }

    // Renders a few frames through the scene pass and reads the screen back.
    std::shared_ptr<Texture2D> drawScreen() {
        std::string error;
        pass = SceneRenderer::attach(*engine, &error);
        EXPECT_TRUE(pass) << error;
        if (!pass) return nullptr;
        frames(2);
        return RenderContext::get()->screen()->readPixels();
    }

    void TearDown() override {
        pass.reset();
        RenderTest::TearDown();
    }

    Canvas* canvas = nullptr;
    std::unique_ptr<SceneRenderer> pass;
};

TEST_F(CanvasRenderTest, ImagesAndRawImagesDrawTheirColourAndPictureWhereTheLayoutPutsThem) {
    requireDevice();
    // A red image 20 x 20 left of centre, a raw image of a green picture tinted half right of it,
    // and a blue image half over the red one drawn after it (later siblings draw on top).
    element<Image>("Red", Vector2(-16, 0), Vector2(20, 20))->setColor(Color(1, 0, 0, 1));
    auto picture = std::make_shared<Texture2D>(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) picture->setPixel(x, y, {0, 255, 0, 255});
    auto* raw = element<RawImage>("Green", Vector2(16, 0), Vector2(20, 20));
    raw->setTexture(picture);
    raw->setColor(Color(1, 1, 1, 0.5f));
    element<Image>("Blue", Vector2(-8, 10), Vector2(8, 8))->setColor(Color(0, 0, 1, 1));

    auto screen = drawScreen();
    ASSERT_TRUE(screen);
    // Picture rows run from the top: screen y 32 + 0 is row 31.
    EXPECT_TRUE(pixelNear(*screen, 16, 36, {255, 0, 0, 255}));     // red, below the blue one
    EXPECT_TRUE(pixelNear(*screen, 48, 32, {0, 128, 0, 255}, 4));  // green blended half over black
    EXPECT_TRUE(pixelNear(*screen, 24, 22, {0, 0, 255, 255}));     // blue over red
    EXPECT_TRUE(pixelNear(*screen, 32, 32, {0, 0, 0, 255}));       // the gap between them
    EXPECT_TRUE(pixelNear(*screen, 16, 55, {0, 0, 0, 255}));       // above the red one
    EXPECT_TRUE(pixelNear(*screen, 3, 32, {0, 0, 0, 255}));        // left of it

    // A disabled canvas draws nothing; the screen is cleared each frame.
    canvas->setEnabled(false);
    frames(1);
    EXPECT_TRUE(pixelNear(*RenderContext::get()->screen()->readPixels(), 16, 36, {0, 0, 0, 255}));
}

TEST_F(CanvasRenderTest, TextDrawsItsGlyphsFromTheAtlasInsideTheLaidOutBoxes) {
    requireDevice();
    auto font = dejaVu();
    if (!font) GTEST_SKIP() << "DejaVuSans is not installed";
    // Two full blocks in yellow and a space, centred in a 60 x 30 box at the centre.
    auto* text = element<Text>("Label", Vector2(0, 0), Vector2(60, 30));
    text->setFont(font);
    text->setFontSize(20);
    text->setAlignment(TextAnchor::MiddleCenter);
    text->setColor(Color(1, 1, 0, 1));
    text->setText("\u2588 \u2588");

    auto screen = drawScreen();
    ASSERT_TRUE(screen);
    const TextGenerator& layout = text->cachedTextGenerator();
    ASSERT_EQ(layout.characterCountVisible(), 3);
    // Local positions are the canvas's pixels from the element's pivot, the screen's centre.
    auto toPicture = [](const Vector3& p) { return std::pair<int, int>(int(32 + p.x), int(32 - p.y)); };
    for (int c : {0, 2}) {
        const auto& v = layout.verts();
        const Vector3 mid = (v[c * 4].position + v[c * 4 + 2].position) * 0.5f;
        const auto [x, y] = toPicture(mid);
        EXPECT_TRUE(pixelNear(*screen, x, y, {255, 255, 0, 255}, 8)) << "block " << c;
    }
    // The space between them and the rows above the line stay black.
    const UICharInfo& space = layout.characters()[1];
    EXPECT_TRUE(pixelNear(*screen, toPicture(Vector3(space.cursorPos.x + space.charWidth / 2, 0, 0)).first,
                          32, {0, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(*screen, 32, 4, {0, 0, 0, 255}));
}

TEST_F(CanvasRenderTest, WorldSpaceCanvasIsDrawnByTheCameraWithTheScenesDepth) {
    requireDevice();
    canvas->setRenderMode(RenderMode::WorldSpace);
    auto* canvasRect = dynamic_cast<RectTransform*>(canvas->transform());
    canvasRect->setSizeDelta(Vector2(2, 2));
    canvasRect->setPosition(Vector3(0, 0, 0));
    // A red image over the whole view in the plane z = 0, between two quads.
    auto* panel = element<Image>("Panel", Vector2(0, 0), Vector2(2, 2));
    panel->setColor(Color(1, 0, 0, 1));
    canvas->gameObject()->setLayer(5);
    panel->gameObject()->setLayer(5);
    Camera* camera = makeCamera(nullptr);
    makeQuad(Vector3(-0.5f, 0, -1), 1.0f, unlit(Color(0, 0, 1, 1)));
    makeQuad(Vector3(0.5f, 0, 1), 1.0f, unlit(Color(0, 1, 0, 1)));

    auto screen = drawScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(pixelNear(*screen, 16, 32, {0, 0, 255, 255})) << "the nearer quad hides the canvas";
    EXPECT_TRUE(pixelNear(*screen, 48, 32, {255, 0, 0, 255})) << "the canvas hides the farther quad";
    EXPECT_TRUE(pixelNear(*screen, 32, 4, {255, 0, 0, 255}));

    // A camera whose mask leaves out the canvas's layer does not draw it.
    camera->setCullingMask(~(1 << canvas->gameObject()->layer()));
    frame();
    screen = RenderContext::get()->screen()->readPixels();
    EXPECT_TRUE(pixelNear(*screen, 48, 32, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(*screen, 32, 4, {0, 0, 0, 255}));
}

TEST_F(CanvasRenderTest, ChineseTextInALatinFontIsDrawnFromTheFallbackFace) {
    requireDevice();
    auto font = dejaVu();
    if (!font) GTEST_SKIP() << "DejaVuSans is not installed";
    if (!GlyphAtlas::installFallbackFont()) GTEST_SKIP() << "no CJK font (fonts-wqy-microhei) is installed";
    auto* text = element<Text>("Tip", Vector2(0, 0), Vector2(64, 64));
    text->setFont(font);
    text->setFontSize(40);
    text->setAlignment(TextAnchor::MiddleCenter);
    text->setColor(Color(1, 1, 1, 1));
    // "国": a closed frame round strokes, a glyph DejaVu Sans lacks.
    text->setText("\u56fd");
    auto screen = drawScreen();
    ASSERT_TRUE(screen);
    const auto& face = *FontFace::forFont(font);
    EXPECT_TRUE(face.hasCharacter(U'\u56fd'));
    EXPECT_NEAR(face.glyph(U'\u56fd').advance, 1.0f, 0.05f) << "a full-width advance, not the missing box's";
    const auto& v = text->cachedTextGenerator().verts();
    ASSERT_GE(v.size(), 4u);
    const int x0 = 32 + int(std::min(v[0].position.x, v[2].position.x));
    const int x1 = 32 + int(std::max(v[0].position.x, v[2].position.x));
    const int y0 = 32 - int(std::max(v[0].position.y, v[2].position.y));
    const int y1 = 32 - int(std::min(v[0].position.y, v[2].position.y));
    int lit = 0, total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++total)
            if (screen->pixel(x, y)[0] > 128) ++lit;
    ASSERT_GT(total, 400);
    // The frame's left edge is one stroke from top to bottom; the glyph covers a good part of its box.
    EXPECT_GT(lit, total / 5);
    EXPECT_LT(lit, total * 4 / 5);
    int edge = 0;
    for (int y = y0 + 4; y < y1 - 4; ++y)
        for (int x = x0; x < x0 + 8; ++x)
            if (screen->pixel(x, y)[0] > 128) {
                ++edge;
                break;
            }
    EXPECT_GT(edge, (y1 - y0 - 8) * 3 / 4);
}

TEST_F(CanvasRenderTest, TextWithMoreGlyphsThanTheAtlasHoldsStillDrawsAFrame) {
    requireDevice();
    auto font = dejaVu();
    if (!font) GTEST_SKIP() << "DejaVuSans is not installed";
    // Thirty large distinct letters fill the atlas several times over within one element.
    auto* text = element<Text>("Huge", Vector2(0, 0), Vector2(64, 64));
    text->setFont(font);
    text->setFontSize(300);
    text->setHorizontalOverflow(HorizontalWrapMode::Overflow);
    text->setVerticalOverflow(VerticalWrapMode::Overflow);
    text->setText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    ASSERT_TRUE(drawScreen());
    EXPECT_EQ(pass->framesRendered(), 2);
}

TEST_F(CanvasRenderTest, GlyphAtlasKeepsEachGlyphOnceAndRefusesGlyphsWithoutPictures) {
    requireDevice();
    auto font = dejaVu();
    if (!font) GTEST_SKIP() << "DejaVuSans is not installed";
    GlyphAtlas atlas(FontFace::forFont(font));
    Vector4 a, again, bigger, space;
    ASSERT_TRUE(atlas.find(U'A', 16, a));
    ASSERT_TRUE(atlas.find(U'A', 16, again));
    EXPECT_EQ(a, again);
    ASSERT_TRUE(atlas.find(U'A', 32, bigger));
    EXPECT_GT(bigger.z - bigger.x, a.z - a.x);
    EXPECT_FALSE(atlas.find(U' ', 16, space));
    EXPECT_FALSE(atlas.find(U'\U0010FFFD', 16, space)) << "a character no font has";
    GlyphAtlas approximate(FontFace::approximate());
    EXPECT_FALSE(approximate.find(U'A', 16, space));
    // The coverage sits inside the rectangle found: some pixel there is opaque.
    const auto& pixels = atlas.texture()->pixels();
    int opaque = 0;
    const int size = GlyphAtlas::Size;
    for (int y = int((1 - a.w) * size); y < int((1 - a.y) * size); ++y)
        for (int x = int(a.x * size); x < int(a.z * size); ++x)
            opaque += pixels[std::size_t((y * size + x) * 4 + 3)] > 200;
    EXPECT_GT(opaque, 10);
    // Filling it past its size empties it and starts again.
    const int generation = atlas.generation();
    for (int s = 40; s < 400 && atlas.generation() == generation; s += 8) atlas.find(U'W', s, space);
    EXPECT_GT(atlas.generation(), generation);
}

}  // namespace
}  // namespace qelt::testing
