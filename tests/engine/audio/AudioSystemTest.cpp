/*
 * Tests the sound system by rendering its mix into memory and measuring the level of each channel,
 * so no sound card is needed. Two timelines run side by side: render pulls audio and moves the
 * sounds on, while frames steps the engine clock, on which fades, listener updates and the freeing
 * of ended instances depend. A test therefore often needs both, in the right order. The last test
 * switches to the silent output, where the engine clock alone decides when a sound ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/audio/AudioError.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "tests/engine/audio/AudioTestSounds.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {
namespace {

// Used both to open the loopback device and to turn seconds into sample frames, so the two always
// agree.
constexpr int Rate = 48000;

struct Levels {
    double left = 0, right = 0;
};

// A fresh engine on a manual clock and the sound system rendering through the loopback device.
class AudioSystemTest : public ::testing::Test, public qelt::testing::TestEngine {
protected:
    void SetUp() override {
        audio().open(AudioSystem::Output::Loopback, Rate);
        ASSERT_TRUE(audio().hasOutput()) << "OpenAL Soft's loopback device is missing";
        ASSERT_TRUE(audio().loadBank("Test",
                                     toneBank(R"(
            bus bus:/sfx volume=1
            event event:/loop sounds=tone.wav loop=true fadeout=0.25
            event event:/short sounds=tone.wav
            event event:/spatial sounds=tone.wav 3d=true loop=true min=1 max=100
        )",
                                              0.1),
                                     false));
    }
    void TearDown() override {
        // The sound system is a singleton that outlives the test, so it is put back to silent
        // before the engine stops.
        audio().open(AudioSystem::Output::Silent);
        stopEngine();
    }
    static AudioSystem& audio() { return AudioSystem::instance(); }

    void frames(double seconds) {
        // The small tolerance keeps rounding in the summed time from adding a step: 0.12 s gives
        // six steps of 0.02 s.
        for (double t = 0; t < seconds - 1e-9; t += 0.02) frame(0.02);
    }
    // Root mean square of each channel over the next `seconds` of output.
    Levels render(double seconds) {
        std::vector<float> samples = audio().render(int(seconds * Rate));
        Levels levels;
        // Samples are interleaved as left, right. The fields first hold sums of squares, and the
        // mean is then taken over frames, which are half the number of samples.
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            levels.left += samples[i] * samples[i];
            levels.right += samples[i + 1] * samples[i + 1];
        }
        std::size_t n = samples.size() / 2;
        return {std::sqrt(levels.left / n), std::sqrt(levels.right / n)};
    }
};

TEST_F(AudioSystemTest, ASourceIsLouderOnTheSideItIsOn) {
    for (float x : {5.0f, -5.0f}) {
        EventInstance instance = audio().createInstance("event:/spatial");
        instance.set3DAttributes({x, 0, 0});
        instance.start();
        Levels levels = render(0.1);
        // Stops without a fade, so the first pass cannot sound into the second one on the other
        // side.
        instance.stop(false);
        instance.release();
        double near = x > 0 ? levels.right : levels.left, far = x > 0 ? levels.left : levels.right;
        // The absolute floor keeps two nearly silent channels from passing on their ratio alone.
        EXPECT_GT(near, 0.01) << x;
        EXPECT_GT(near, 2 * far) << x;
    }
}

TEST_F(AudioSystemTest, TheListenerFollowsItsSceneObject) {
    GameObject* ears = GameObject::create("Ears");
    audio().setListener(ears->transform());
    EventInstance instance = audio().createInstance("event:/spatial");
    instance.set3DAttributes({5, 0, 0});
    instance.start();
    Levels before = render(0.05);
    EXPECT_GT(before.right, 2 * before.left);

    ears->transform()->setPosition({10, 0, 0});  // the source is now on the listener's left
    // The new position reaches the sound system during a frame, not at setPosition. With the
    // listener at 10 and the source at 5, the source lies 5 units to the left.
    frames(0.02);
    EXPECT_FLOAT_EQ(audio().listenerPosition().x, 10.0f);
    render(0.02);  // the mixer glides to the new gains
    Levels after = render(0.05);
    EXPECT_GT(after.left, 2 * after.right);
    // Drops the transform while its object still exists, since the sound system would otherwise go
    // on following it.
    audio().setListener(nullptr);
}

TEST_F(AudioSystemTest, AFadeReachesSilenceInItsTime) {
    EventInstance instance = audio().createInstance("event:/loop");
    instance.start();
    double full = render(0.05).left;
    ASSERT_GT(full, 0.05);

    instance.stop(true);
    // Six steps put the fade at 0.12 of 0.25 s, about halfway. The bounds of 0.1 and 0.8 of the
    // full level are wide, so the exact shape of the fade is left open.
    frames(0.12);
    EXPECT_EQ(instance.playbackState(), EventInstance::State::Stopping);
    double halfway = render(0.02).left;
    EXPECT_LT(halfway, 0.8 * full);
    EXPECT_GT(halfway, 0.1 * full);

    frames(0.14);  // past the event's 0.25 s fade
    EXPECT_EQ(instance.playbackState(), EventInstance::State::Stopped);
    // Silence here means samples of exactly zero for 0.1 s, not just a low level.
    std::vector<float> after = audio().render(Rate / 10);
    for (float sample : after) ASSERT_EQ(sample, 0.0f);
    EXPECT_TRUE(instance.isValid());  // not released: stopped but still there
}

TEST_F(AudioSystemTest, AReleasedInstanceBecomesInvalidWhenItEnds) {
    EventInstance playing = audio().createInstance("event:/short");
    playing.start();
    // Releasing a playing instance does not cut it off: it stays valid until the sound has ended
    // and a later frame has noticed. That is why render alone is not enough below.
    playing.release();
    frames(0.02);
    EXPECT_TRUE(playing.isValid());  // still sounding
    render(0.15);                    // past the tone's 0.1 s
    frames(0.02);
    EXPECT_FALSE(playing.isValid());
    playing.setVolume(0.3f);  // no effect on a dead handle
    EXPECT_EQ(playing.getVolume(), 0.0f);

    EventInstance idle = audio().createInstance("event:/short");
    idle.release();
    EXPECT_FALSE(idle.isValid());  // never started: freed at once
    EXPECT_EQ(audio().instanceCount(), 0u);
}

TEST_F(AudioSystemTest, VolumeScalesTheSignal) {
    EventInstance instance = audio().createInstance("event:/loop");
    instance.start();
    double full = render(0.05).left;
    instance.setVolume(0.5f);
    // This output is thrown away, because the gain glides to its new value and would blur the
    // measurement.
    render(0.02);
    double half = render(0.05).left;
    EXPECT_NEAR(half / full, 0.5, 0.03);
    audio().setBusVolume("bus:/", 0.5f);  // the master bus scales it again
    render(0.02);
    // Instance and bus volumes multiply: 0.5 times 0.5 leaves a quarter of the first level.
    EXPECT_NEAR(render(0.05).left / full, 0.25, 0.03);
}

TEST_F(AudioSystemTest, BanksCountTheirReferences) {
    // SetUp's load holds the first reference. Two retains make 3, and a plain unload takes one
    // away.
    EXPECT_EQ(audio().bankRefCount("Test"), 1);
    EXPECT_TRUE(audio().retainBank("Test", true));
    EXPECT_TRUE(audio().retainBank("Test", false));
    EXPECT_EQ(audio().bankRefCount("Test"), 3);
    // Only the retain with true asks for sample data; the later one with false neither adds a
    // second entry nor clears the first.
    EXPECT_EQ(audio().pendingSampleLoads(), std::vector<std::string>{"Test"});
    audio().unloadBank("Test", false);
    EXPECT_EQ(audio().bankRefCount("Test"), 2);

    EventInstance instance = audio().createInstance("event:/loop");
    instance.start();
    audio().unloadBank("Test", true);  // forced out at count 2; its instances go with it
    EXPECT_FALSE(audio().isBankLoaded("Test"));
    EXPECT_FALSE(instance.isValid());
    EXPECT_TRUE(audio().pendingSampleLoads().empty());
    EXPECT_FALSE(audio().hasEvent("event:/loop"));
    EXPECT_FALSE(audio().retainBank("Test", false));
    audio().unloadBank("Test", false);  // not loaded: nothing
}

TEST_F(AudioSystemTest, UnknownEventsAndBrokenBanksAreLoggedErrors) {
    // An unknown event throws, while a bank that fails to load returns false. Both also log an
    // error.
    EXPECT_THROW(audio().createInstance("event:/nowhere"), AudioError);
    EXPECT_TRUE(logged(LogType::Error, "Event not found: event:/nowhere"));

    auto badSound = SoundBank::parseEventText("event event:/bad sounds=bad.wav");
    // The bytes carry the RIFF and WAVE marks, so they are taken for a WAV and fail only at the
    // missing format chunk. The log line joins the bank name, the sound name and the decoder's
    // reason.
    badSound->sounds["bad.wav"] = toBytes("RIFF....WAVE nothing else");
    EXPECT_FALSE(audio().loadBank("BadSound", badSound->toBytes(), false));
    EXPECT_TRUE(logged(LogType::Error,
                       "Sound bank BadSound is broken: sound bad.wav: WAV has no usable format chunk"));
    EXPECT_FALSE(audio().loadBank("Junk", toBytes("junk"), false));
    EXPECT_TRUE(logged(LogType::Error, "Sound bank Junk is broken: not a sound bank"));
    EXPECT_FALSE(audio().loadBankFile("Gone", "/nonexistent/music/Gone.bank", false));
    EXPECT_TRUE(logged(LogType::Error, "Sound bank Gone cannot be read from /nonexistent/music/Gone.bank"));
    EXPECT_FALSE(audio().isBankLoaded("BadSound"));
    EXPECT_FALSE(audio().isBankLoaded("Junk"));
}

TEST_F(AudioSystemTest, WithoutAnOutputInstancesStillKeepTime) {
    audio().open(AudioSystem::Output::Silent);
    EXPECT_FALSE(audio().hasOutput());
    ASSERT_TRUE(audio().loadBank("Test", toneBank("event event:/short sounds=tone.wav", 0.1), false));
    EventInstance instance = audio().createInstance("event:/short");
    instance.set3DAttributes({1, 2, 3});
    instance.setVolume(0.7f);
    instance.start();
    instance.release();
    EXPECT_TRUE(audio().render(100).empty());
    // The tone lasts 0.1 s. At 0.06 s the released instance must still be there, and at 0.12 s it
    // must be gone.
    frames(0.06);
    EXPECT_TRUE(instance.isValid());
    EXPECT_FLOAT_EQ(instance.getVolume(), 0.7f);
    frames(0.06);
    EXPECT_FALSE(instance.isValid());
    EXPECT_FALSE(logged(LogType::Error, ""));
}

}  // namespace
}  // namespace qelt::test
