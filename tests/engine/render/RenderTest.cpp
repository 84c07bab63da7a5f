/*
 * Renders small scenes into textures and compares chosen pixels with values worked out from the
 * geometry, the lights or the clear colour. Most tests build a camera and quads through the
 * fixture, render, and read the target back with rows counted from the top. Others cover blits,
 * texture formats, the pool of temporaries, and the frame pass with its camera callbacks,
 * visibility events and captured files. One scene is compared as a whole with a stored picture,
 * and the last test opens a window without a display.
 */
#include "RenderTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/Behaviour.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/Light.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/SceneRenderer.h"

namespace qelt::testing {
namespace {

TEST_F(RenderTest, DeviceIsGles3) {
    requireDevice();
    EXPECT_NE(GraphicsDevice::open()->version().find("OpenGL ES 3"), std::string::npos)
        << GraphicsDevice::open()->version();
}

TEST_F(RenderTest, CameraClearsAndDrawsAQuadWhereItStands) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 24);
    Camera* camera = makeCamera(target);
    camera->setBackgroundColor(Color(0, 0, 1, 1));
    // Half a unit wide at half-height 1: the quad covers the middle quarter of the view.
    makeQuad(Vector3(0, 0, 0), 1.0f, unlit(Color(1, 0, 0, 1)));
    // Its centre at 0.75 lands in column 1.75 * 32 = 56 and row 0.25 * 32 = 8. At 0.25 units it is
    // 8 pixels wide.
    makeQuad(Vector3(0.75f, 0.75f, 0), 0.25f, unlit(Color(0, 1, 0, 1)));
    EXPECT_EQ(camera->render().size(), 2u);
    auto picture = target->readPixels();
    ASSERT_EQ(picture->width(), 64);
    EXPECT_TRUE(pixelNear(*picture, 32, 32, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(*picture, 2, 2, {0, 0, 255, 255}));
    // The green quad sits up and right: rows of the picture run from the top.
    EXPECT_TRUE(pixelNear(*picture, 56, 8, {0, 255, 0, 255}));
    // The mirror image of the green quad's place: green here would mean the picture was read
    // upside down.
    EXPECT_TRUE(pixelNear(*picture, 56, 56, {0, 0, 255, 255}));
}

TEST_F(RenderTest, CullingMaskLayersAndDepthOrder) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 24);
    Camera* camera = makeCamera(target);
    // Two units wide, so it would fill the view and turn the corner at 4, 4 red if the mask let it
    // through.
    MeshRenderer* hidden = makeQuad(Vector3(0, 0, 0), 2.0f, unlit(Color(1, 0, 0, 1)));
    hidden->gameObject()->setLayer(8);
    // Clears bit 8 alone, so that layer is left out and the other 31 are still drawn.
    camera->setCullingMask(~(1 << 8));
    // A nearer quad behind in list order still wins by depth.
    makeQuad(Vector3(0, 0, 1), 1.0f, unlit(Color(1, 1, 0, 1)));
    makeQuad(Vector3(0, 0, -1), 0.5f, unlit(Color(0, 1, 1, 1)));
    const auto drawn = camera->render();
    EXPECT_EQ(drawn.size(), 2u);
    auto picture = target->readPixels();
    EXPECT_TRUE(pixelNear(*picture, 32, 32, {0, 255, 255, 255}));
    // The cyan quad covers only columns and rows 24 to 39, the yellow one 16 to 47, so this pixel
    // sees yellow alone.
    EXPECT_TRUE(pixelNear(*picture, 20, 20, {255, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(*picture, 4, 4, {0, 0, 0, 255}));
}

TEST_F(RenderTest, DirectionalAndPointLightsLightTheLitShader) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64, 24);
    Camera* camera = makeCamera(target);
    auto material = std::make_shared<Material>(Shader::find("Qelt/Lit"));
    makeQuad(Vector3(0, 0, 0), 2.0f, material);
    // Black ambient leaves the lights as the only source, so the sums below need no extra term.
    Light::ambientLight = Color(0, 0, 0, 1);
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {0, 0, 0, 255})) << "no light, no ambient";

    // Shining along +z onto the quad that faces -z: full Lambert term.
    auto* sun = GameObject::create("Sun")->addComponent<Light>();
    sun->setColor(Color(1, 0.5f, 0, 1));
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {255, 128, 0, 255}));
    // Switched off so that the lamp is measured alone; the sun would already bring red to its full
    // 255.
    sun->setEnabled(false);

    auto* lamp = GameObject::create("Lamp")->addComponent<Light>();
    lamp->setType(Light::Type::Point);
    lamp->setRange(4.0f);
    lamp->transform()->setPosition(Vector3(0, 0, -2));
    camera->render();
    // At the centre the lamp is 2 away of range 4: (1 - 0.5)^2 = 0.25.
    auto picture = target->readPixels();
    // 0.25 * 255 is about 64. The lamp faces the quad squarely here, so the angle takes nothing
    // away.
    EXPECT_TRUE(pixelNear(*picture, 32, 32, {64, 64, 64, 255}, 4));
    // The corner is about 2.4 from the lamp: (1 - 0.6)^2 = 0.16, less again for the slanting
    // light.
    EXPECT_LT(picture->pixel(1, 1)[0], picture->pixel(32, 32)[0]) << "fades with distance";
    // The ambient colour is static and outlives this test. LitSceneMatchesItsReferencePicture sets
    // none of its own, so black left here could change its picture.
    Light::ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
}

TEST_F(RenderTest, PicturesKeepTheirOrientationOnScreen) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(64, 64);
    Camera* camera = makeCamera(target);
    // A 2 x 2 picture: top row red, green; bottom row blue, white.
    auto picture = std::make_shared<Texture2D>(2, 2);
    picture->setPixel(0, 0, {255, 0, 0, 255});
    picture->setPixel(1, 0, {0, 255, 0, 255});
    picture->setPixel(0, 1, {0, 0, 255, 255});
    picture->setPixel(1, 1, {255, 255, 255, 255});
    auto material = unlit(Color(1, 1, 1, 1));
    material->setTexture("_MainTex", ShaderTexture{picture, nullptr});
    // Two units fill the view, so each texel covers 32 x 32 pixels. The samples at 8 and 56 keep
    // away from the middle, where filtering could mix neighbours.
    makeQuad(Vector3(0, 0, 0), 2.0f, material);
    camera->render();
    auto shot = target->readPixels();
    EXPECT_TRUE(pixelNear(*shot, 8, 8, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(*shot, 56, 8, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(*shot, 8, 56, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(*shot, 56, 56, {255, 255, 255, 255}));
}

TEST_F(RenderTest, RenderTextureRoundTripThroughBlitAndPng) {
    requireDevice();
    RenderContext* context = RenderContext::get();
    auto source = std::make_shared<RenderTexture>(32, 32);
    context->setRenderTarget(source);
    context->clear(false, true, Color(1, 0.5f, 0.25f, 1));
    auto copy = std::make_shared<RenderTexture>(16, 16, 0, RenderTexture::Format::ARGB32);
    // The target is half as large, but the source has one colour throughout, so scaling can't
    // change the expected pixel.
    context->blit(RenderTargetIdentifier(source), RenderTargetIdentifier(copy), nullptr);
    auto picture = copy->readPixels();
    ASSERT_EQ(picture->width(), 16);
    EXPECT_TRUE(pixelNear(*picture, 8, 8, {255, 128, 64, 255}));
    auto decoded = Texture2D::decode(picture->encodeToPNG());
    ASSERT_TRUE(decoded);
    // PNG loses nothing, so the pixels must be equal and not merely near.
    EXPECT_EQ(decoded->pixels(), picture->pixels());
    // An area reads that part only, clipped to the texture.
    EXPECT_EQ(copy->readPixels(Rect(10, 10, 20, 20))->width(), 6);
}

TEST_F(RenderTest, SingleChannelAndHalfFloatTargetsReadBack) {
    requireDevice();
    RenderContext* context = RenderContext::get();
    for (auto format : {RenderTexture::Format::R8, RenderTexture::Format::ARGBHalf}) {
        auto t = std::make_shared<RenderTexture>(8, 8, 0, format);
        // A format the driver can't create counts as a failure, but the loop goes on so that the
        // other one is still tested.
        if (!t->create()) {
            ADD_FAILURE() << t->error();
            continue;
        }
        context->setRenderTarget(t);
        context->clear(false, true, Color(0.5f, 0.25f, 1, 1));
        const auto p = t->readPixels()->pixel(4, 4);
        EXPECT_NEAR(p[0], 128, 2);
        // The half-float target keeps green, 0.25 * 255 or about 64; R8 stores only red and reads
        // back zero for green.
        if (format == RenderTexture::Format::ARGBHalf)
            EXPECT_NEAR(p[1], 64, 2);
        else
            EXPECT_EQ(p[1], 0) << "one channel";
    }
}

TEST_F(RenderTest, TemporaryTexturesArePooledByDescription) {
    const int before = RenderTexture::temporaryCount(false);
    auto a = RenderTexture::getTemporary(16, 16);
    auto b = RenderTexture::getTemporary(16, 16);
    EXPECT_NE(a, b) << "both in use";
    RenderTexture::releaseTemporary(a);
    // The description matches and a is free again, so the same object comes back instead of a
    // third one.
    EXPECT_EQ(RenderTexture::getTemporary(16, 16), a);
    EXPECT_NE(RenderTexture::getTemporary(16, 16, 24), a) << "another depth is another texture";
    RenderTexture::releaseTemporary(a);
    // At least one, because a is free now; the pool may also hold unused textures from earlier
    // tests.
    EXPECT_GE(RenderTexture::releaseUnusedTemporaries(), 1);
    // Still out are b and the texture with depth 24, hence two more than before.
    EXPECT_EQ(RenderTexture::temporaryCount(false), before + 2);
    RenderTexture::releaseTemporary(b);
    RenderTexture::releaseUnusedTemporaries();
}

// Writes the visibility events of its scene object.
class VisibilityProbe : public Behaviour {
    QELT_OBJECT(VisibilityProbe)
public:
    std::vector<std::string> events;

protected:
    void onBecameVisible() override { events.push_back("visible"); }
    void onBecameInvisible() override { events.push_back("invisible"); }
    void onWillRenderObject(Component*) override { events.push_back("will render"); }
};

TEST_F(RenderTest, FramePassRendersCamerasRaisesVisibilityAndCapturesFrames) {
    requireDevice();
    std::string error;
    auto pass = SceneRenderer::attach(*engine, &error);
    ASSERT_TRUE(pass) << error;
    const auto folder = std::filesystem::path(QELT_BINARY_DIR) / "render-capture-test";
    // Files left by an earlier run would mix with the new ones. A failed ASSERT below skips the
    // removal at the end, so the folder may well exist.
    std::filesystem::remove_all(folder);
    // The 2 is an interval: of the four frames run below, two are written and the second carries
    // the number 4.
    FrameCapture capture(folder, 2);
    pass->onFrameRendered.add([&](RenderTexture& frame) { capture.frameRendered(frame); });

    Camera* camera = makeCamera(nullptr);
    camera->setBackgroundColor(Color(0, 1, 0, 1));
    MeshRenderer* quad = makeQuad(Vector3(0, 0, 0), 1.0f, unlit(Color(1, 0, 0, 1)));
    auto* probe = quad->gameObject()->addComponent<VisibilityProbe>();
    std::vector<std::string> order;
    camera->onPreCull.add([&](Camera&) { order.push_back("pre-cull"); });
    camera->onPreRender.add([&](Camera&) { order.push_back("pre-render"); });
    camera->onPostRender.add([&](Camera&) { order.push_back("post-render"); });
    frame();
    EXPECT_EQ(order, (std::vector<std::string>{"pre-cull", "pre-render", "post-render"}));
    // The event before drawing comes first, and the change to visible is told after it.
    EXPECT_EQ(probe->events, (std::vector<std::string>{"will render", "visible"}));
    // At x = 50 the quad is far outside a view that reaches about 1 to either side.
    quad->transform()->setPosition(Vector3(50, 0, 0));
    // With the frame above this makes four, enough for the second capture.
    frames(3);
    EXPECT_EQ(probe->events.back(), "invisible");
    ASSERT_EQ(capture.written().size(), 2u) << capture.error();
    EXPECT_EQ(capture.written()[1].filename(), "frame_00004.png");
    std::ifstream in(capture.written()[0], std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto shot = Texture2D::decode(png);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 64);
    // The quad covers the middle 32 x 32 pixels, so near the corner the file must show the green
    // background.
    EXPECT_TRUE(pixelNear(*shot, 2, 2, {0, 255, 0, 255}));
    std::filesystem::remove_all(folder);
}

// A perspective view of a turned, lit cube beside an unlit quad, compared with the picture kept in
// tests/engine/render/reference with a tolerance for drivers that round differently. QELT_UPDATE_REFERENCES=1
// writes the picture anew instead.
TEST_F(RenderTest, LitSceneMatchesItsReferencePicture) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(96, 64, 24);
    Camera* camera = makeCamera(target, false);
    // Tilted down by 20 degrees from a height of 1.5, the view drops 4 * tan 20 = 1.46 over the 4
    // units to the cube and so meets it almost at its centre.
    camera->transform()->setPositionAndRotation(Vector3(0, 1.5f, -4), Quaternion::euler(Vector3(20, 0, 0)));
    camera->setBackgroundColor(Color(0.1f, 0.1f, 0.15f, 1));
    auto* cube = GameObject::create("Cube");
    cube->transform()->setLocalEulerAngles(Vector3(0, 35, 0));
    cube->addComponent<MeshFilter>()->setSharedMesh(Mesh::cube());
    auto lit = std::make_shared<Material>(Shader::find("Qelt/Lit"));
    lit->setColor(Color(0.9f, 0.6f, 0.3f, 1));
    cube->addComponent<MeshRenderer>()->setSharedMaterial(lit);
    makeQuad(Vector3(1.6f, 0.5f, 0.5f), 0.8f, unlit(Color(0.2f, 0.8f, 0.4f, 1)));
    auto* sun = GameObject::create("Sun");
    sun->transform()->setLocalEulerAngles(Vector3(50, -30, 0));
    sun->addComponent<Light>()->setIntensity(0.9f);
    auto* lamp = GameObject::create("Lamp");
    lamp->transform()->setPosition(Vector3(-1.5f, 1, -1));
    auto* point = lamp->addComponent<Light>();
    point->setType(Light::Type::Point);
    point->setColor(Color(0.3f, 0.5f, 1, 1));
    point->setRange(4);
    camera->render();
    auto shot = target->readPixels();

    const auto reference =
        std::filesystem::path(QELT_SOURCE_DIR) / "tests/engine/render/reference/lit_scene.png";
    // Only the presence of the variable counts: even QELT_UPDATE_REFERENCES=0 rewrites the
    // picture.
    if (std::getenv("QELT_UPDATE_REFERENCES") != nullptr) {
        const Bytes png = shot->encodeToPNG();
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the test stops.
        std::ofstream(reference, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Ends as skipped, not passed, since nothing has been compared in such a run.
        GTEST_SKIP() << "wrote " << reference;
    }
    std::ifstream in(reference, std::ios::binary);
    const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto want = Texture2D::decode(png);
    ASSERT_TRUE(want) << "no reference picture at " << reference;
    // The loops below use the size of shot to index both pictures, so the sizes must agree first.
    ASSERT_EQ(want->width(), shot->width());
    ASSERT_EQ(want->height(), shot->height());
    // Counts pixels with a channel more than 8 apart. Of 96 * 64 = 6144 pixels, one in a hundred,
    // or 61, may differ.
    int off = 0;
    for (int y = 0; y < shot->height(); ++y)
        for (int x = 0; x < shot->width(); ++x) {
            const auto a = shot->pixel(x, y);
            const auto b = want->pixel(x, y);
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(a[static_cast<std::size_t>(c)]) - int(b[static_cast<std::size_t>(c)])) > 8) {
                    ++off;
                    // Leaves the channel loop, so a pixel counts once however many of its channels
                    // are off.
                    break;
                }
        }
    // Edges may fall on other pixels under another rasteriser; the picture as a whole must hold.
    EXPECT_LE(off, shot->width() * shot->height() / 100) << off << " pixels differ";
}

// Needs no fixture, since no device is involved. The variables are unset for the whole process and
// not put back, so whatever runs later in it sees no display either.
TEST(RenderWindowTest, WithoutADisplayOpeningFailsWithTheReason) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    std::string error;
    EXPECT_FALSE(RenderWindow::open("test", 64, 64, &error));
    // The reason must come back through error, so that a caller can tell a missing display from
    // another failure.
    EXPECT_NE(error.find("no display for a window"), std::string::npos) << error;
}

}  // namespace
}  // namespace qelt::testing
