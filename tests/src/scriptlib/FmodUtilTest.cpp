/*
 * Drives the sound functions that scripts call and checks the results in the audio system, in the
 * static table of keyed instances and in the rendered sound. The fixture builds a package with two
 * banks and an empty data folder, so a bank can come from the package, from a replacement entry or
 * from a downloaded copy. Scripts load a bank before playing its events. Time moves in two ways:
 * rendering through the loopback output consumes sound, while frames advance the engine. Paths,
 * instances and the audio system are static, so set-up and tear-down reset them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/io/PackageWriter.h"
#include "lua/LuaEnv.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherPaths.h"
#include "src/launcher/LauncherSettings.h"
#include "src/scriptlib/FmodUtil.h"
#include "tests/engine/audio/AudioTestSounds.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

// A bank whose events are named after where it lies, so a test sees which copy was loaded.
Bytes bankFor(const std::string& where) {
    // The loop fades out over 0.2 seconds, and the short event has to be over within the 0.15
    // seconds that the one-shot test renders; changing these lengths means changing the times in
    // those tests.
    return toneBank(
        "event event:/loop sounds=tone.wav loop=true fadeout=0.2\n"
        "event event:/short sounds=tone.wav\n"
        "event event:/" +
            where + " sounds=tone.wav\n",
        0.1);
}

// A script world: an engine on a manual clock, a package holding the packaged banks, an out folder
// in a temporary data folder, and the sound system rendering through the loopback device.
class FmodUtilTest : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders.
        dir = fs::path(::testing::TempDir()) / ("qelt_fmod_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        PackageWriter package("com.qelt.test", "Test");
        package.addAsset("Android/music/Demo.bank", bankFor("packaged"));
        package.addAsset("Android/music/Demo_v2.bank", bankFor("replacement"));
        ASSERT_TRUE(package.write(dir / "game.apk"));
        engine->application().setDataPath((dir / "game.apk").string());
        engine->application().setPersistentDataPath((dir / "data").string());
        // These paths are kept in statics, so values from an earlier test would still lead to its
        // deleted folder.
        LauncherPaths::ResetOutPaths();
        LauncherPaths::_streamingAssetPathNoTarget.reset();
        LauncherPaths::_streamingAssetPath.reset();
        FmodUtil::_instances.clear();
        // Loopback output lets the tests pull samples themselves with render instead of listening
        // to a device.
        AudioSystem::instance().open(AudioSystem::Output::Loopback);
    }
    void TearDown() override {
        FmodUtil::_instances.clear();
        FirstResource::FirstResReplaceDic.clear();
        AudioSystem::instance().open(AudioSystem::Output::Silent);
        LauncherPaths::_streamingAssetPathNoTarget.reset();
        LauncherPaths::_streamingAssetPath.reset();
        // The engine stops before its package and data folder are deleted.
        stopEngine();
        fs::remove_all(dir);
    }

    // Runs the script inside a coroutine, as game code runs; a script error fails the test.
    void run(const std::string& script) {
        // resume returns false on an error instead of raising it, so the assert passes it on. The
        // coroutine is resumed once: a script that yields would count as passed and its remaining
        // lines would not run.
        env.doString("local co = coroutine.create(function()\n" + script +
                     "\nend)\nlocal ok, err = coroutine.resume(co)\nassert(ok, err)");
    }
    // Steps the engine in frames of 0.02 seconds, so 0.1 gives 5 frames. The small margin keeps
    // rounding in the sum from adding one more.
    void frames(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.02) frame(0.02);
    }
    // Renders the given time at 48000 samples per second and returns the root mean square as
    // loudness, or 0 if nothing was rendered. Rendering moves the sounds on, so the order of calls
    // matters.
    double level(double seconds) {
        std::vector<float> samples = AudioSystem::instance().render(int(seconds * 48000));
        double sum = 0;
        for (float s : samples) sum += s * s;
        return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
    }
    void writeDownloaded(const std::string& name, const Bytes& bytes) {
        fs::path path = fs::path(LauncherSettings::OutDir) / "Android/music" / (name + ".bank");
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path dir;
    lua::LuaEnv env;
};

TEST_F(FmodUtilTest, PlayingTwiceUnderAKeyKeepsBothAndStopEndsTheSecond) {
    run(R"(
        FmodUtil.LoadBank('Demo')
        FmodUtil.Play('event:/loop', 7)
        FmodUtil.Play('event:/loop', 7, Vector3(1, 0, 0))
    )");
    // The second Play takes over key 7 and the first instance keeps sounding without a key, hence
    // one entry but two instances.
    ASSERT_EQ(FmodUtil::_instances.size(), 1u);
    // This copy of the handle outlives the table entry, so its validity can be checked after the
    // stop.
    EventInstance second = FmodUtil::_instances.at(7);
    EXPECT_EQ(AudioSystem::instance().instanceCount(), 2u);
    double both = level(0.05);

    run("FmodUtil.StopEvent(7)");
    EXPECT_FALSE(second.isValid());  // stopped at once and released
    EXPECT_TRUE(FmodUtil::_instances.empty());
    EXPECT_EQ(AudioSystem::instance().instanceCount(), 1u);
    // Skips a short stretch after the stop, so that the measurement below covers only the
    // remaining loop.
    level(0.02);
    // Both loops started in the same script run and line up, so one alone has half their joint
    // level.
    EXPECT_NEAR(level(0.05) / both, 0.5, 0.05);  // the first one plays on
    run("FmodUtil.StopEvent(7) FmodUtil.SetVolume(7, 0.5) FmodUtil.StopEvent(12345, true)");  // unknown keys:
                                                                                              // nothing
}

TEST_F(FmodUtilTest, AKeyedOneShotObeysWhileItLastsAndIsGoneAfter) {
    run(R"(
        FmodUtil.LoadBank('Demo', true)
        FmodUtil.PlayOneShot('event:/short', 0.5)
        FmodUtil.PlayOneShot1('event:/short', 9, 0.25, Vector3.zero)
        FmodUtil.SetVolume(9, 0.75)
    )");
    EventInstance keyed = FmodUtil::_instances.at(9);
    // SetVolume replaces the starting volume of 0.25 and is not multiplied with it.
    EXPECT_FLOAT_EQ(keyed.getVolume(), 0.75f);
    EXPECT_EQ(AudioSystem::instance().instanceCount(), 2u);
    // Plays both sounds past their end; the two frames that follow let the audio system release
    // them.
    level(0.15);
    frames(0.04);
    EXPECT_EQ(AudioSystem::instance().instanceCount(), 0u);  // both freed themselves when they ended
    // Using the key of a sound that has ended must not raise a script error, and no entry may be
    // left under it afterwards.
    run("FmodUtil.SetVolume(9, 1) FmodUtil.StopEvent(9, true)");
    EXPECT_TRUE(FmodUtil::_instances.empty());
}

TEST_F(FmodUtilTest, StopWithFadeoutFadesToSilence) {
    run("FmodUtil.LoadBank('Demo') FmodUtil.Play('event:/loop', 1)");
    EXPECT_GT(level(0.05), 0.05);
    run("FmodUtil.StopEvent(1, true)");
    frames(0.1);
    EXPECT_GT(level(0.02), 0.0);
    // Together with the 0.1 seconds above this makes 0.24 seconds of frames, past the 0.2 second
    // fade, so the silence must be exact.
    frames(0.14);
    EXPECT_EQ(level(0.05), 0.0);
    EXPECT_EQ(AudioSystem::instance().instanceCount(), 0u);
}

// The failing calls run under pcall, so the script itself can check that the error names the
// event; the search is a plain one, without Lua patterns. Neither key 3 nor key 4 may end up in
// the table.
TEST_F(FmodUtilTest, AnUnknownEventIsAScriptErrorAndStoresNothing) {
    run(R"(
        FmodUtil.LoadBank('Demo')
        local ok, err = pcall(FmodUtil.Play, 'event:/nowhere', 3)
        assert(not ok and string.find(tostring(err), 'Event not found: event:/nowhere', 1, true), tostring(err))
        ok = pcall(FmodUtil.PlayOneShot1, 'event:/nowhere', 4, 1.0)
        assert(not ok, 'not ok')
    )");
    EXPECT_TRUE(FmodUtil::_instances.empty());
    EXPECT_TRUE(logged(LogType::Error, "Event not found: event:/nowhere"));
}

TEST_F(FmodUtilTest, BanksCountTheirLoads) {
    auto& audio = AudioSystem::instance();
    run("FmodUtil.LoadBank('Demo') FmodUtil.LoadBank('Demo') FmodUtil.UnloadBank('Demo')");
    EXPECT_EQ(audio.bankRefCount("Demo"), 1);
    run("FmodUtil.UnloadBank('Demo')");
    EXPECT_FALSE(audio.isBankLoaded("Demo"));
    // Only the second load passes true, which asks for the bank's samples, and the bank is still
    // listed once as pending.
    run("for i = 1, 3 do FmodUtil.LoadBank('Demo', i == 2) end");
    EXPECT_EQ(audio.bankRefCount("Demo"), 3);
    EXPECT_EQ(audio.pendingSampleLoads(), std::vector<std::string>{"Demo"});
    // Two plain unloads would leave one of the three loads, so passing true has to drop more than
    // one.
    run("FmodUtil.UnloadBank('Demo', true) FmodUtil.UnloadBank('Demo')");
    EXPECT_FALSE(audio.isBankLoaded("Demo"));
    EXPECT_TRUE(audio.pendingSampleLoads().empty());
}

TEST_F(FmodUtilTest, TheDownloadedCopyComesFirstThenThePackagedOne) {
    auto& audio = AudioSystem::instance();
    run("FmodUtil.LoadBank('Demo')");
    EXPECT_TRUE(audio.hasEvent("event:/packaged"));
    EXPECT_EQ(FmodUtil::GetBankPath("Demo"), LauncherPaths::GetStreamingAssetsPath() + "music/Demo.bank");
    run("FmodUtil.UnloadBank('Demo')");

    FirstResource::FirstResReplaceDic["music/Demo.bank"] = "music/Demo_v2.bank";
    run("FmodUtil.LoadBank('Demo') FmodUtil.UnloadBank('Demo')");
    EXPECT_FALSE(logged(LogType::Error, ""));

    // The replacement entry from above is still set, so this also shows that a downloaded copy
    // wins over it.
    writeDownloaded("Demo", bankFor("downloaded"));
    EXPECT_EQ(FmodUtil::GetBankPath("Demo"), LauncherSettings::OutDir + "Android/music/Demo.bank");
    run("FmodUtil.LoadBank('Demo') assert(FmodUtil.GetBankPath('Demo'):find('out/Android/music/Demo.bank', "
        "1, true), [=[FmodUtil.GetBankPath('Demo'):find('out/Android/music/Demo.bank', 1, true)]=])");
    EXPECT_TRUE(audio.hasEvent("event:/downloaded"));
    // The packaged bank was unloaded before, so its event must be gone and only the downloaded
    // copy's events remain.
    EXPECT_FALSE(audio.hasEvent("event:/packaged"));
}

TEST_F(FmodUtilTest, TheReplacementMapRedirectsThePackagedCopy) {
    // Both paths leave out the Android folder that the package puts in front of them.
    FirstResource::FirstResReplaceDic["music/Demo.bank"] = "music/Demo_v2.bank";
    run("FmodUtil.LoadBank('Demo')");
    EXPECT_TRUE(AudioSystem::instance().hasEvent("event:/replacement"));
}

TEST_F(FmodUtilTest, MissingAndBrokenBanksAreLoggedAndNotLoaded) {
    // The text begins like a bank but breaks off, so it is refused at the version and not for
    // being absent.
    writeDownloaded("Broken", toBytes("QSBK but nothing after"));
    // Unloading a bank that did not load must be harmless, since run would turn a script error
    // into a failure.
    run("FmodUtil.LoadBank('Broken') FmodUtil.LoadBank('Missing') FmodUtil.UnloadBank('Missing')");
    EXPECT_TRUE(logged(LogType::Error, "Sound bank Broken is broken: sound bank version"));
    EXPECT_TRUE(logged(LogType::Error, "Sound bank Missing cannot be read from"));
    EXPECT_FALSE(AudioSystem::instance().isBankLoaded("Broken"));
    EXPECT_FALSE(AudioSystem::instance().isBankLoaded("Missing"));
}

}  // namespace
}  // namespace qelt::test
