/*
 * Exercises the LuaCallHostUtil entry points for video callbacks and editor asset loading against
 * a real VideoPlayer and an encoded clip. SetUp hands the player, the clip path and the clip asset
 * to Lua as globals; the video tests then subscribe from a script, step frames from C++ and read
 * the script's counters back through counter(). Those scripts leave a global StopListening behind,
 * because the handler is a local of the first script and removal has to pass that same function.
 */
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/assets/TextAsset.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/video/VideoPlayer.h"
#include "src/scriptlib/LuaCallHostUtil.h"
#include "tests/engine/video/VideoTestClips.h"
#include "tests/src/scriptlib/ScriptUtilFixture.h"

namespace qelt::test {
namespace {

// A player on a scene object and a 0.3 s clip of three frames, reached by scripts as `player`, the
// file `clipPath` and the bundle asset `clipAsset`.
class VideoHostUtilTest : public ScriptUtilFixture {
protected:
    void SetUp() override {
        // Must come first: it creates env, which the env->set calls below use.
        ScriptUtilFixture::SetUp();
        // One file per process: the tests of this suite run side by side and each removes its own.
        clipPath = (std::filesystem::path(::testing::TempDir()) /
                    ("host-util-clip-" + std::to_string(::getpid()) + ".mp4"))
                       .string();
        ASSERT_TRUE(testing::encodeClip(clipPath, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
        player = GameObject::create("Video")->addComponent<VideoPlayer>();
        player->setRenderMode(VideoPlayer::RenderMode::APIOnly);
        env->set("player", player);
        env->set("clipPath", clipPath);
        // A bundle carries a clip as a binary asset.
        env->set("clipAsset", std::make_shared<TextAsset>("intro", testing::readBytes(clipPath)));
    }
    void TearDown() override {
        // A missing file only makes remove return false, so this also holds when encoding failed
        // in SetUp.
        std::filesystem::remove(clipPath);
        ScriptUtilFixture::TearDown();
    }
    // Evaluates the name as a Lua expression, so it reaches globals but not a script's locals.
    int counter(const char* name) { return env->evaluate<int>(std::string("return ") + name); }

    std::string clipPath;
    VideoPlayer* player = nullptr;
};

TEST_F(VideoHostUtilTest, ScriptsSubscribeToLoopPointsAndUnsubscribe) {
    run(R"(
        loops = 0
        local function onLoop(source)
            assert(source == player)
            loops = loops + 1
        end
        LuaCallHostUtil.AddVideoPlayerLoopPointReached(player, onLoop)
        player.clip = VideoClip.FromTextAsset(clipAsset)
        assert(player.source == VideoPlayer.VideoSource.VideoClip)
        player.isLooping = true
        player:Play()
        function StopListening() LuaCallHostUtil.RemoveVideoPlayerLoopPointReached(player, onLoop) end
    )");
    // 0.6 s is two lengths of the 0.3 s clip, hence two loop points.
    frames(6, 0.1);
    EXPECT_EQ(counter("loops"), 2);
    run("StopListening()");
    // Two more lengths; a handler still attached would bring the count to 4.
    frames(6, 0.1);
    EXPECT_EQ(counter("loops"), 2);
    // Shows that the count stood still because of the removal and not because playback had ended.
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(VideoHostUtilTest, ScriptsHearErrorsUntilTheyUnsubscribe) {
    run(R"(
        errors = 0
        local function onError(source, message)
            assert(source == player and message:find('none.mp4', 1, true), message)
            errors = errors + 1
        end
        LuaCallHostUtil.AddVideoPlayerErrorReceived(player, onError)
        player.url = clipPath .. '.none.mp4'
        player:Play()
        function StopListening() LuaCallHostUtil.RemoveVideoPlayerErrorReceived(player, onError) end
        local ok, err = pcall(LuaCallHostUtil.AddVideoPlayerErrorReceived, nil, onError)
        assert(not ok and tostring(err):find('no video player'), tostring(err))
    )");
    frame(0.1);
    EXPECT_EQ(counter("errors"), 1);
    // Plays the same missing file again, so a handler still attached would raise the count to 2.
    run("StopListening() player:Play()");
    frame(0.1);
    EXPECT_EQ(counter("errors"), 1);
}

TEST_F(VideoHostUtilTest, EditorLoadAssetAnswersNothingInADeviceBuild) {
    run(R"(
        local answered, got = 0, 'unset'
        local results = select('#', LuaCallHostUtil.EditorLoadAsset('Assets/Art/Hero.prefab', function(obj)
            answered = answered + 1
            got = obj
        end))
        assert(answered == 1 and got == nil, 'the first step calls back with an empty object')
        assert(results == 0)
    )");
    // The C++ form is a routine: nothing happens until it is started, then its first step answers.
    int calls = 0;
    // Starts non-null, so the null check below passes only if the callback wrote to it.
    Object* answer = player;
    Routine routine = LuaCallHostUtil::EditorLoadAsset("unused", [&](Object* object) {
        ++calls;
        answer = object;
    });
    EXPECT_EQ(calls, 0);
    // Starting runs the first step at once, so the answer is there without a frame in between.
    const Coroutine running = player->startCoroutine(std::move(routine));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer, nullptr);
    EXPECT_TRUE(running.isDone());
}

}  // namespace
}  // namespace qelt::test
