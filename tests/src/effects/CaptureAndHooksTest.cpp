/*
 * Drives the screen recorder and the two image callbacks of a camera through real rendered frames
 * and checks the files and pixels that come out. The fixture gives each test its own temporary
 * data folder and a 16 x 16 screen. The recording tests attach the scene's render pass, configure
 * the recorder while its object is inactive, run frames and look at the folder. The callback test
 * renders a camera by hand into a texture and reads the call order from a string that the
 * callbacks append to.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderContext.h"
#include "engine/render/SceneRenderer.h"
#include "src/effects/CaptureScreen.h"
#include "src/effects/PostEffect.h"
#include "src/effects/PostEffectOp.h"
#include "src/luahost/CommonVar.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

// A small scene drawn by the scene's own render pass, with a persistent data folder of its own.
class CaptureAndHooksTest : public testing::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        static int counter = 0;
        // Process id and counter together keep parallel runs and successive tests apart: the third
        // set-up in process 812 gets "qelt-effects-812-3".
        dir = fs::temp_directory_path() /
              ("qelt-effects-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir);
        engine->application().setPersistentDataPath((dir / "persistent").string());
        engine->screen().setResolution(16, 16);
    }
    void TearDown() override {
        pass.reset();
        RenderTest::TearDown();
        // The flag is static and outlives the engine; left true, it would silence the script
        // callbacks in later tests.
        CommonVar::IsQuitApp = false;
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(dir, ignored);
    }
    void attachPass() {
        std::string error;
        pass = SceneRenderer::attach(*engine, &error);
        ASSERT_TRUE(pass) << error;
    }
    Camera* sceneCamera() {
        auto* camera = makeCamera(nullptr);
        makeQuad(Vector3(0, 0, 0), 1.0f, unlit(Color(1, 0, 0, 1)));
        return camera;
    }
    static int countFrames(const fs::path& folder) {
        int n = 0;
        // A folder that does not exist counts as zero frames; iterating over it would throw.
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().extension() == ".png";
        return n;
    }

    fs::path dir;
    std::unique_ptr<SceneRenderer> pass;
};

TEST_F(CaptureAndHooksTest, CaptureWritesOneNumberedFramePerRenderedFrameAtItsRateUntilItsTimeIsUp) {
    requireDevice();
    attachPass();
    Camera* camera = sceneCamera();
    // The object stays inactive until duration and rate are set, so the recorder does not become
    // active with its defaults.
    camera->gameObject()->setActive(false);
    auto* capture = camera->gameObject()->addComponent<CaptureScreen>();
    capture->lastTime = 2.0f;
    capture->frameRate = 60;
    camera->gameObject()->setActive(true);
    // More frames than the recording needs, so the count below shows that it stopped by itself.
    frames(130);
    const fs::path folder = dir / "persistent" / "EffectCaptures";
    const fs::path saved = capture->SavePath();
    // The returned path has its symbolic links resolved, hence the canonical form; canonical()
    // also throws if the folder was not created.
    EXPECT_EQ(saved, fs::canonical(folder));
    // Game time moved by exactly 1/60 s a frame: frames at 0 .. 2 s, both ends included.
    EXPECT_EQ(Time::current().captureFramerate(), 60);
    // 2 s at 60 frames a second is 120 steps, and the frame at 0 makes 121 files, numbered 0000 to
    // 0120.
    EXPECT_EQ(countFrames(folder), 121);
    EXPECT_TRUE(fs::exists(folder / "frame0000.png"));
    EXPECT_TRUE(fs::exists(folder / "frame0120.png"));
    EXPECT_FALSE(fs::exists(folder / "frame0121.png"));
    EXPECT_EQ(capture->nextFrame(), 121);
    // The shaders the recording swaps in are missing here: it says so once and records as it is.
    EXPECT_EQ(logCount(LogType::Error, "没找到录屏用的shader，请先导入项目"), 1);

    Bytes png;
    {
        std::ifstream in(folder / "frame0000.png", std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto picture = Texture2D::decode(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 16);
    EXPECT_TRUE(testing::pixelNear(*picture, 8, 8, {255, 0, 0, 255}));
}

TEST_F(CaptureAndHooksTest, CaptureFolderOutsideTheDataFolderIsRefused) {
    requireDevice();
    attachPass();
    Camera* camera = sceneCamera();
    camera->gameObject()->setActive(false);
    auto* capture = camera->gameObject()->addComponent<CaptureScreen>();
    capture->lastTime = 1.0f;
    // Joined to the "persistent" folder, this would resolve to "escaped" right under the test
    // folder, which is where the check below looks.
    capture->savePath = "../escaped";
    camera->gameObject()->setActive(true);
    frames(3);
    EXPECT_EQ(capture->SavePath(), "");
    EXPECT_FALSE(fs::exists(dir / "escaped"));
    EXPECT_EQ(capture->nextFrame(), 0);
    EXPECT_TRUE(logged(LogType::Error, "outside the data folder"));

    // The same component accepts a new path, so SavePath() judges savePath at the call; the nested
    // folders must exist once it returns.
    capture->savePath = "shots/effect1";
    const fs::path inside = capture->SavePath();
    EXPECT_EQ(inside, fs::canonical(dir / "persistent" / "shots" / "effect1"));
}

TEST_F(CaptureAndHooksTest, PostEffectHandsTheImageToItsCallbackAndPostEffectOpWrapsTheRender) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(16, 16, 24);
    auto* camera = makeCamera(target);
    makeQuad(Vector3(0, 0, 0), 1.0f, unlit(Color(1, 0, 0, 1)));
    auto* post = camera->gameObject()->addComponent<PostEffect>();
    auto* op = camera->gameObject()->addComponent<PostEffectOp>();
    std::string order;
    op->SetCallback([&] { order += "pre,"; }, [&] { order += "post,"; });

    camera->render();  // without a callback the image stays as drawn
    EXPECT_TRUE(testing::pixelNear(*target->readPixels(), 8, 8, {255, 0, 0, 255}));

    RenderTexture* seenSource = nullptr;
    post->SetCallback([&](RenderTexture* source, RenderTexture* destination) {
        order += "image,";
        seenSource = source;
        EXPECT_EQ(destination, target.get());
        EXPECT_TRUE(testing::pixelNear(*source->readPixels(), 8, 8, {255, 0, 0, 255}));
        // A grey-out effect: the destination is the script's to fill.
        RenderContext::get()->setRenderTarget(target);
        RenderContext::get()->clear(false, true, Color(0.5f, 0.5f, 0.5f, 1));
    });
    // The first render already appended "pre,post,", so the record starts afresh.
    order.clear();
    camera->render();
    EXPECT_NE(seenSource, nullptr);
    // 0.5 * 255 is 127.5, so the tolerance of 2 absorbs rounding.
    EXPECT_TRUE(testing::pixelNear(*target->readPixels(), 8, 8, {128, 128, 128, 255}, 2));
    // The image callback comes after both wrapping callbacks, so it works on a finished render.
    EXPECT_EQ(order, "pre,post,image,");

    // Quitting: no script is called any more.
    CommonVar::IsQuitApp = true;
    // The callbacks stay registered; the quit flag alone keeps the string empty.
    order.clear();
    camera->render();
    EXPECT_EQ(order, "");
}

}  // namespace
}  // namespace qelt
