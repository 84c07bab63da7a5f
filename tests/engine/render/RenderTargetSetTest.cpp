/*
 * Checks drawing into several colour targets at once, from a camera and from command lists, and
 * blitting with a chosen shader pass. Sets that don't fit together are refused at different
 * moments: the camera throws when it is given them, a list throws while recording if the sizes are
 * already known, and a list with temporaries reports an error only when it is executed. The blit
 * test then runs custom and built-in passes over a cleared source and compares the pixels with
 * hand-worked colours.
 */
#include "RenderTestSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderTargetSet.h"
#include "tests/engine/render/TestShaders.h"

namespace qelt::testing {
namespace {

class RenderTargetSetTest : public RenderTest {
protected:
    // The checks below expect the first target to hold the given colour and the second its
    // complement, so red comes with cyan and a mix-up of the targets shows. EXPECT rather than
    // ASSERT, because a failing ASSERT returns without a value and can't stand in a function that
    // returns one.
    std::shared_ptr<Material> twoOutputs(const Color& color) {
        std::string error;
        auto shader = Shader::create("Test/TwoOutputs", kTwoOutputsShader, &error);
        EXPECT_TRUE(shader) << error;
        auto m = std::make_shared<Material>(shader);
        m->setColor(color);
        return m;
    }
    static std::shared_ptr<RenderTexture> texture(int size, int depth = 0) {
        return std::make_shared<RenderTexture>(size, size, depth);
    }
};

TEST_F(RenderTargetSetTest, CameraDrawsIntoTwoColourTargetsWithOneDepthBuffer) {
    requireDevice();
    auto first = texture(64), second = texture(64), depth = texture(64, 24);
    Camera* camera = makeCamera(nullptr);
    camera->setBackgroundColor(Color(0, 0, 1, 1));
    // Only the depth buffer of the third texture is used; the two colour textures have none of
    // their own. The camera takes its pixel size from this set, as it was made without a target
    // texture.
    camera->setTargetBuffers({first->colorBuffer(), second->colorBuffer()}, depth->depthBuffer());
    EXPECT_EQ(camera->pixelWidth(), 64);
    // The near red quad hides the far green one where they overlap, whatever the drawing order:
    // the depth buffer is attached.
    makeQuad(Vector3(0, 0, 0), 1.0f, twoOutputs(Color(1, 0, 0, 1)));
    // With a half-height of 1 this quad covers columns 32 to 63 and rows 0 to 31, the near one 16
    // to 47 both ways. Pixel 44, 20 lies in the overlap, and 56, 8 only in the far quad.
    makeQuad(Vector3(0.5f, 0.5f, 1), 1.0f, twoOutputs(Color(0, 1, 0, 1)));
    camera->render();
    auto a = first->readPixels(), b = second->readPixels();
    EXPECT_TRUE(pixelNear(*a, 32, 32, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(*b, 32, 32, {0, 255, 255, 255})) << "the second output";
    EXPECT_TRUE(pixelNear(*a, 44, 20, {255, 0, 0, 255})) << "near quad in front of the far one";
    EXPECT_TRUE(pixelNear(*a, 56, 8, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(*b, 56, 8, {255, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(*a, 4, 60, {0, 0, 255, 255})) << "the clear reaches every target";
    EXPECT_TRUE(pixelNear(*b, 4, 60, {0, 0, 255, 255}));

    // Textures released and made anew (GL may hand out the same names) are attached anew.
    first->release();
    second->release();
    // White instead of blue, so that a corner still holding the earlier picture can't pass for a
    // new clear.
    camera->setBackgroundColor(Color(1, 1, 1, 1));
    camera->render();
    EXPECT_TRUE(pixelNear(*first->readPixels(), 32, 32, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(*second->readPixels(), 4, 60, {255, 255, 255, 255}));

    // Back to the screen: the camera's target is the screen texture again.
    camera->resetTargetBuffers();
    EXPECT_FALSE(camera->targetBuffers());
    EXPECT_FALSE(camera->rendersIntoTexture());
}

TEST_F(RenderTargetSetTest, BuffersThatCannotBeDrawnTogetherAreRefusedWithTheReason) {
    requireDevice();
    auto a = texture(64), b = texture(64), small = texture(32), depth = texture(64, 24),
         smallDepth = texture(32, 16);
    std::vector<RenderBuffer> tooMany;
    std::vector<std::shared_ptr<RenderTexture>> keep;
    // The <= makes one buffer more than the limit. All are 8 x 8, so that only their number is
    // wrong, and keep holds the textures until the test ends.
    for (int i = 0; i <= RenderTargetSet::colorTargetLimit(); ++i) {
        keep.push_back(texture(8));
        tooMany.push_back(keep.back()->colorBuffer());
    }
    // what labels a failure; message is a part of the text that the exception must contain.
    struct Case {
        const char* what;
        std::vector<RenderBuffer> colors;
        RenderBuffer depth;
        const char* message;
    };
    const Case cases[] = {
        {"sizes", {a->colorBuffer(), small->colorBuffer()}, depth->depthBuffer(), "must have one size"},
        {"depth size",
         {a->colorBuffer(), b->colorBuffer()},
         smallDepth->depthBuffer(),
         "the depth buffer is 32x32"},
        {"kinds", {a->colorBuffer(), depth->depthBuffer()}, depth->depthBuffer(), "is a depth buffer"},
        {"depth kind", {a->colorBuffer()}, b->colorBuffer(), "the depth buffer is a colour buffer"},
        {"same texture", {a->colorBuffer(), a->colorBuffer()}, depth->depthBuffer(), "the same texture"},
        {"device limit", tooMany, RenderBuffer(), "the device draws into at most"},
    };
    Camera* camera = makeCamera(nullptr);
    for (const auto& c : cases) {
        // Caught by hand rather than with EXPECT_THROW, since the text is checked too. ADD_FAILURE
        // doesn't end the test, so the remaining cases still run after one is wrongly accepted.
        try {
            camera->setTargetBuffers(c.colors, c.depth);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(camera->targetBuffers()) << c.what << ": a refused set leaves the camera as it was";
    }

    // Command lists refuse what they can tell while recording.
    CommandBuffer list;
    EXPECT_THROW(list.setRenderTarget(std::vector<RenderTargetIdentifier>{}, depth), std::invalid_argument);
    EXPECT_THROW(list.setRenderTarget({a, small}, depth), std::invalid_argument);
    // A refused call must throw before it records anything, or the list would later run a
    // half-made command.
    EXPECT_EQ(list.sizeInCommands(), 0u);
    // The size of a temporary isn't known until the list runs, so this set is accepted here
    // although it may still fail then.
    list.setRenderTarget({a, RenderTargetIdentifier::temporary("_Later")}, depth);
    EXPECT_EQ(list.commands().at(0).describe(),
              "SetRenderTargets texture 64x64, temporary _Later depth texture 64x64");
}

TEST_F(RenderTargetSetTest, ListDrawsIntoTemporariesAndReportsTargetsItCannotBind) {
    requireDevice();
    auto result = texture(32);
    auto list = std::make_shared<CommandBuffer>("Gbuffer");
    list->getTemporaryRT("_GA", 32, 32);
    // _GB alone gets a depth buffer, since it serves both as the second colour target and as the
    // depth target.
    list->getTemporaryRT("_GB", 32, 32, 24);
    list->setRenderTarget(
        {RenderTargetIdentifier::temporary("_GA"), RenderTargetIdentifier::temporary("_GB")},
        RenderTargetIdentifier::temporary("_GB"));
    list->clearRenderTarget(true, true, Color(0, 0, 0, 1));
    // Scaled to 4 units the quad spans -2 to 2, well past the sampled centre. Yellow in the first
    // target means blue in the second, which is what the blit hands on to result.
    list->drawMesh(Mesh::quad(), Matrix4x4::scale(Vector3(4, 4, 1)), twoOutputs(Color(1, 1, 0, 1)));
    // Has to come before the releases, after which the name no longer stands for a texture in this
    // list.
    list->blit(RenderTargetIdentifier::temporary("_GB"), result);
    list->releaseTemporaryRT("_GA");
    list->releaseTemporaryRT("_GB");
    clearLogs();
    RenderContext::get()->execute(*list);
    EXPECT_TRUE(pixelNear(*result->readPixels(), 16, 16, {0, 0, 255, 255})) << "the second target, copied";

    // Temporaries of two sizes: told on the console, and the draw does not land in the last target.
    auto bad = std::make_shared<CommandBuffer>("Bad");
    bad->getTemporaryRT("_GA", 32, 32);
    bad->getTemporaryRT("_GB", 16, 16);
    bad->setRenderTarget(result);
    // Green marks result. If the failed binding below left it as the target, the red clear would
    // paint over it.
    bad->clearRenderTarget(false, true, Color(0, 1, 0, 1));
    bad->setRenderTarget({RenderTargetIdentifier::temporary("_GA"), RenderTargetIdentifier::temporary("_GB")},
                         RenderTargetIdentifier());
    bad->clearRenderTarget(false, true, Color(1, 0, 0, 1));
    bad->releaseTemporaryRT("_GA");
    bad->releaseTemporaryRT("_GB");
    RenderContext::get()->execute(*bad);
    EXPECT_TRUE(pixelNear(*result->readPixels(), 16, 16, {0, 255, 0, 255}));
    bool told = false;
    for (const auto& [type, text] : logLines())
        told = told || (type == LogType::Error && text.find("must have one size") != std::string::npos);
    EXPECT_TRUE(told);
    // The pool is shared by the whole process, so unused textures are dropped here rather than
    // left to later tests.
    RenderTexture::releaseUnusedTemporaries();
}

TEST_F(RenderTargetSetTest, BlitDrawsTheChosenPassOverTheWholeTarget) {
    requireDevice();
    std::string error;
    auto shader = Shader::create("Test/CopyOrInvert", kCopyOrInvertShader, &error);
    ASSERT_TRUE(shader) << error;
    EXPECT_EQ(shader->passCount(), 2);
    auto material = std::make_shared<Material>(shader);
    auto source = texture(64), copied = texture(64), inverted = texture(64);
    RenderContext* context = RenderContext::get();
    context->setRenderTarget(source);
    // Drawn at once through the context, while the blits below are only recorded; the source is
    // therefore filled before they run. 0.25 becomes 64 of 255 in the copy and 0.75 becomes 191 in
    // the inverse.
    context->clear(false, true, Color(1, 0.25f, 0, 1));
    CommandBuffer list;
    list.blit(source, copied, material, 0);
    list.blit(source, inverted, material, 1);
    EXPECT_EQ(list.commands().at(1).describe(),
              "Blit texture 64x64 -> texture 64x64 material=Test/CopyOrInvert pass=1");
    // Two passes have the indices 0 and 1. The throw comes while recording, so the two blits
    // already in the list still run.
    EXPECT_THROW(list.blit(source, inverted, material, 2), std::invalid_argument);
    context->execute(list);
    auto a = copied->readPixels(), b = inverted->readPixels();
    // Corners and centre: the one triangle covers the target with no seam.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 32}}) {
        EXPECT_TRUE(pixelNear(*a, x, y, {255, 64, 0, 255})) << x << "," << y;
        EXPECT_TRUE(pixelNear(*b, x, y, {0, 191, 255, 255})) << x << "," << y;
    }

    // The built-in colour passes: a tint, and a vignette that keeps the centre and darkens the corners.
    auto adjust = std::make_shared<Material>(Shader::find("Qelt/ColorAdjust"));
    ASSERT_TRUE(adjust->shader() && adjust->shader()->isSupported());
    adjust->setColor(Color(0, 1, 1, 1));
    adjust->setFloat("_Vignette", 1.0f);
    CommandBuffer colour;
    colour.blit(source, copied, adjust, 0);
    colour.blit(source, inverted, adjust, 1);
    context->execute(colour);
    // The tint multiplies by channel: 255, 64, 0 times 0, 1, 1 leaves 0, 64, 0.
    EXPECT_TRUE(pixelNear(*copied->readPixels(), 32, 32, {0, 64, 0, 255}));
    auto vignette = inverted->readPixels();
    // The cyan tint is still set on the material, yet red stays at 255: this pass is expected to
    // apply the vignette without the tint.
    EXPECT_TRUE(pixelNear(*vignette, 32, 32, {255, 64, 0, 255}));
    // The wider tolerance allows for a corner pixel that is nearly, but not fully, black.
    EXPECT_TRUE(pixelNear(*vignette, 0, 0, {0, 0, 0, 255}, 12));
}

}  // namespace
}  // namespace qelt::testing
