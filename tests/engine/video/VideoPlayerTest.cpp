/*
 * Plays a short generated clip through VideoPlayer and checks the picture, the clock, the events
 * and the errors at chosen moments. The fixture encodes the clip into a folder of its own, and
 * makePlayer connects a new player's events to the fixture's counters and error lists. A test then
 * gives the player a source, starts it and moves time on by hand with frame() or frames(), so no
 * real clock is involved. Prepare and error events are raised at the player's next frame, so a
 * test has to step once before it reads those counters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/video/VideoClip.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoPlayer.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/video/VideoTestClips.h"

namespace qelt::testing {
namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
const Texture2D::Pixel kRedPixel{255, 0, 0, 255};
const Texture2D::Pixel kBluePixel{0, 0, 255, 255};
// Colours come back through YUV 4:2:0, so a few steps off.
constexpr int kTolerance = 12;

// A 0.6 s clip at 10 frames a second: three red frames, then three blue ones.
class VideoPlayerTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The folder carries the running test's name, so tests that run at the same time in
        // separate processes do not overwrite or delete each other's clip.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("video-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
        clipPath = (folder / "clip.mp4").string();
        // At encodeClip's default of 10 frames a second, frames 0 to 2 are red and 3 to 5 are
        // blue, so the colour changes at 0.3 s. A fatal failure here keeps the test body from
        // running without a clip.
        ASSERT_TRUE(encodeClip(clipPath, {kRed, kRed, kRed, kBlue, kBlue, kBlue}));
    }
    void TearDown() override {
        RenderTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // Creates a player on its own object, with playOnAwake off so that nothing starts until the
    // test asks. The handlers capture the fixture and add to shared counters, so with two players
    // in one test the counts are sums over both.
    VideoPlayer* makePlayer(VideoPlayer::RenderMode mode = VideoPlayer::RenderMode::APIOnly) {
        auto* go = GameObject::create("Video");
        auto* player = go->addComponent<VideoPlayer>();
        player->playOnAwake = false;
        player->setRenderMode(mode);
        player->loopPointReached.add([this](VideoPlayer*) { ++loopPoints; });
        player->prepareCompleted.add([this](VideoPlayer*) { ++prepared; });
        player->errorReceived.add([this](VideoPlayer* source, std::string message) {
            // Source and message are pushed together, so the same index in both lists belongs to
            // one error.
            errorSources.push_back(source);
            errors.push_back(std::move(message));
        });
        return player;
    }

    std::filesystem::path folder;
    std::string clipPath;
    int loopPoints = 0;
    int prepared = 0;
    std::vector<VideoPlayer*> errorSources;
    std::vector<std::string> errors;
};

TEST_F(VideoPlayerTest, FramesReachTheRenderTextureOnTheFrameClock) {
    requireDevice();
    auto target = std::make_shared<RenderTexture>(16, 16);
    VideoPlayer* player = makePlayer(VideoPlayer::RenderMode::RenderTexture);
    player->setTargetTexture(target);
    player->setUrl("file://" + clipPath);
    player->Play();
    // Play has prepared the file by the time it returns, so size, length and frame count can be
    // read before any frame has passed; only the event waits.
    EXPECT_TRUE(player->isPrepared());
    EXPECT_EQ(player->frameCount(), 6u);
    EXPECT_DOUBLE_EQ(player->length(), 0.6);
    EXPECT_EQ(prepared, 0) << "raised at the player's next frame";
    // One step of 0.1 s at 10 frames a second moves from frame 0 to frame 1, which is still red.
    // The two steps further down reach 0.3 s and frame 3, the first blue one.
    frame(0.1);
    EXPECT_EQ(prepared, 1);
    EXPECT_NEAR(player->time(), 0.1, 1e-9);
    EXPECT_EQ(player->frame(), 1);
    EXPECT_TRUE(pixelNear(*target->readPixels(), 8, 8, kRedPixel, kTolerance));
    frames(2, 0.1);
    EXPECT_EQ(player->frame(), 3);
    EXPECT_TRUE(pixelNear(*target->readPixels(), 8, 8, kBluePixel, kTolerance));
    // The player's own picture keeps the clip's 32 x 32 size, so its centre is at 16, 16, while
    // the 16 x 16 target has its centre at 8, 8.
    EXPECT_TRUE(pixelNear(*player->texture(), 16, 16, kBluePixel, kTolerance));
    EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayerTest, ClipBytesPlayIntoTheRenderersMainTexture) {
    VideoPlayer* player = makePlayer(VideoPlayer::RenderMode::MaterialOverride);
    auto* renderer = player->gameObject()->addComponent<MeshRenderer>();
    renderer->setSharedMaterial(std::make_shared<Material>(Shader::find("Qelt/Unlit")));
    player->setClip(std::make_shared<VideoClip>("intro", readBytes(clipPath)));
    player->Play();
    // Four steps reach 0.4 s, inside the blue half, so a picture stuck on the first frame would
    // fail the colour check.
    frames(4, 0.1);
    const ShaderTexture shown = renderer->material()->getTexture("_MainTex");
    ASSERT_TRUE(shown.picture);
    // The material has to show the player's own texture object, not a copy with equal pixels.
    EXPECT_EQ(shown.picture, player->texture());
    EXPECT_TRUE(pixelNear(*shown.picture, 4, 4, kBluePixel, kTolerance));
    EXPECT_EQ(player->width(), 32);
}

TEST_F(VideoPlayerTest, LoopPointOncePerPassAndTheClipStopsAtItsEnd) {
    VideoPlayer* player = makePlayer();
    player->setUrl(clipPath);
    player->Play();
    // Six steps of 0.1 s land on the end. Time stays at 0.6 while the frame index stays at 5, the
    // last of six frames.
    frames(6, 0.1);
    EXPECT_EQ(loopPoints, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->time(), 0.6);
    EXPECT_EQ(player->frame(), 5);
    frames(5, 0.1);
    EXPECT_EQ(loopPoints, 1) << "a stopped clip reaches no more loop points";
    player->Play();  // from the start again
    // Half a frame's time keeps the restarted clip on frame 0, so red shows that Play went back to
    // the start.
    frame(0.05);
    EXPECT_TRUE(pixelNear(*player->texture(), 4, 4, kRedPixel, kTolerance));
}

TEST_F(VideoPlayerTest, LoopingClipReachesItsLoopPointEveryPass) {
    VideoPlayer* player = makePlayer();
    player->setUrl(clipPath);
    player->isLooping = true;
    std::vector<std::int64_t> framesAtLoopPoints;
    // This handler is added next to the one from makePlayer and records which frame is current at
    // the moment the event is raised.
    player->loopPointReached.add([&](VideoPlayer* source) { framesAtLoopPoints.push_back(source->frame()); });
    player->Play();
    // 18 steps make 1.8 s, which is three passes of 0.6 s. The one after them is 0.1 s into the
    // fourth pass, hence frame 1.
    frames(18, 0.1);
    EXPECT_EQ(framesAtLoopPoints, (std::vector<std::int64_t>{5, 5, 5}))
        << "the last frame is shown at the end";
    EXPECT_EQ(loopPoints, 3);
    EXPECT_TRUE(player->isPlaying());
    frame(0.1);
    EXPECT_EQ(player->frame(), 1);
    EXPECT_TRUE(pixelNear(*player->texture(), 4, 4, kRedPixel, kTolerance));
}

TEST_F(VideoPlayerTest, SpeedPauseAndSeeking) {
    VideoPlayer* player = makePlayer();
    player->setUrl(clipPath);
    player->setPlaybackSpeed(2.0f);
    player->Play();
    // At speed 2 a step of 0.1 s advances the clip by 0.2 s.
    frame(0.1);
    EXPECT_NEAR(player->time(), 0.2, 1e-9);
    player->Pause();
    frames(3, 0.1);
    EXPECT_NEAR(player->time(), 0.2, 1e-9);
    EXPECT_TRUE(player->isPaused());
    // Seeking takes effect at once, even while paused: index and picture are checked without a
    // frame in between.
    player->setFrame(4);
    EXPECT_EQ(player->frame(), 4);
    EXPECT_TRUE(pixelNear(*player->texture(), 4, 4, kBluePixel, kTolerance));
    player->setTime(0.0);
    EXPECT_EQ(player->frame(), 0);
    EXPECT_TRUE(pixelNear(*player->texture(), 4, 4, kRedPixel, kTolerance));
    player->setPlaybackSpeed(1000.0f);
    EXPECT_FLOAT_EQ(player->playbackSpeed(), VideoPlayer::kMaxPlaybackSpeed);
    player->Stop();
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->time(), 0.0);
}

// Both players have playOnAwake set, but only the one left alone starts. An explicit Prepare
// before the first frame cancels the automatic start, though both still raise prepareCompleted.
TEST_F(VideoPlayerTest, PlayOnAwakeStartsAtTheFirstFrameUnlessTheScriptAskedFirst) {
    VideoPlayer* automatic = makePlayer();
    automatic->playOnAwake = true;
    automatic->setUrl(clipPath);
    VideoPlayer* asked = makePlayer();
    asked->playOnAwake = true;
    asked->setUrl(clipPath);
    asked->Prepare();
    frame(0.1);
    EXPECT_TRUE(automatic->isPlaying());
    EXPECT_FALSE(asked->isPlaying()) << "Prepare alone does not play";
    EXPECT_EQ(prepared, 2);
}

// Every broken source is reported once through errorReceived, after the player's next frame.
TEST_F(VideoPlayerTest, BrokenSourcesAreReportedNotPlayed) {
    const Bytes good = readBytes(clipPath);
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes garbage(4096);
    // The filler is computed from the index, so the bytes are the same on each run and a failure
    // can be repeated.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    writeBytes((folder / "truncated.mp4").string(), truncated);
    writeBytes((folder / "garbage.mp4").string(), garbage);
    // A playlist would make the demuxer open the files it names.
    writeBytes((folder / "list.m3u8").string(), toBytes("#EXTM3U\n#EXTINF:1,\n" + clipPath + "\n"));

    struct Case {
        const char* what;
        std::string url;
        std::shared_ptr<VideoClip> clip;
    };
    const std::vector<Case> cases = {
        {"missing file", (folder / "none.mp4").string(), nullptr},
        {"truncated file", (folder / "truncated.mp4").string(), nullptr},
        {"garbage file", (folder / "garbage.mp4").string(), nullptr},
        {"playlist", (folder / "list.m3u8").string(), nullptr},
        {"remote address", "http://127.0.0.1:9/clip.mp4", nullptr},
        {"no url", "", nullptr},
        {"garbage clip", "", std::make_shared<VideoClip>("bad", garbage)},
        {"empty clip", "", std::make_shared<VideoClip>("empty", Bytes{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Players from earlier cases are not destroyed by the loop and share these lists. Clearing
        // them and then expecting exactly one error from this player also shows that the earlier
        // ones stay quiet.
        errors.clear();
        errorSources.clear();
        VideoPlayer* player = makePlayer();
        if (c.clip)
            player->setClip(c.clip);
        else
            player->setUrl(c.url);
        player->Play();
        EXPECT_FALSE(player->isPlaying());
        frame(0.1);
        // Fatal on purpose, because the next lines read element 0.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errorSources[0], player);
        EXPECT_FALSE(errors[0].empty());
        EXPECT_FALSE(player->isPrepared());
        frame(0.1);
        EXPECT_EQ(errors.size(), 1u);
    }
    EXPECT_EQ(prepared, 0);
}

TEST_F(VideoPlayerTest, AbsurdPictureSizesAreRefused) {
    // The limit is static and would carry over into later tests. It is put back before the first
    // ASSERT, since a failing ASSERT returns from the test at once.
    const int saved = VideoDecoder::MaxVideoSize;
    VideoDecoder::MaxVideoSize = 16;
    VideoPlayer* player = makePlayer();
    player->setUrl(clipPath);
    player->Play();
    frame(0.1);
    VideoDecoder::MaxVideoSize = saved;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("32 x 32"), std::string::npos) << errors[0];
}

// Damaged picture data behind an intact header plays or reports, and never crashes.
TEST_F(VideoPlayerTest, DamagedFrameDataNeverCrashes) {
    Bytes bytes = readBytes(clipPath);
    // Overwrites the middle half of the file: for 4000 bytes, positions 1000 to 2999.
    for (std::size_t i = bytes.size() / 4; i < bytes.size() * 3 / 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31);
    VideoPlayer* player = makePlayer();
    player->setClip(std::make_shared<VideoClip>("damaged", bytes));
    player->isLooping = true;
    player->Play();
    // 20 steps make 2.0 s, room for three passes of 0.6 s. If the decoder copes with the damage,
    // two loop points are enough to pass; otherwise a single error is accepted.
    frames(20, 0.1);
    EXPECT_LE(errors.size(), 1u);
    if (errors.empty()) {
        EXPECT_GE(loopPoints, 2);
    }
}

}  // namespace
}  // namespace qelt::testing
