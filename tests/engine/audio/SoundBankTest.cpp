/*
 * Covers the path of a sound bank from event text to an object, to bytes and back, along with the
 * decoding of the sounds it carries. Failures come back as a false result and an exact message,
 * which the tables below pin down. Event text is checked for syntax and setting values only;
 * whether an event's sounds and bus exist is checked when the bytes are parsed.
 */
#include <gtest/gtest.h>

#include "engine/audio/SoundBank.h"
#include "engine/audio/SoundDecoder.h"
#include "tests/engine/audio/AudioTestSounds.h"

namespace qelt::test {
namespace {

TEST(SoundBankTest, EventTextAndSoundsSurviveTheFile) {
    std::string error;
    auto bank = SoundBank::parseEventText(R"(
        bank Demo   # the demo's sounds
        bus bus:/music volume=0.8
        event event:/music sounds=tone.wav bus=bus:/music loop=true fadeout=1.5
        event event:/click sounds=tone.wav 3d=true min=2 max=30 volume=0.9 pitch=1.5 param:intensity=0.25
    )",
                                          &error);
    ASSERT_TRUE(bank) << error;
    // The text only names its sounds; the bytes are added by hand under the same name, or parsing
    // the written bank would report a missing sound.
    bank->sounds["tone.wav"] = sineWav(0.1);
    auto read = SoundBank::parse(bank->toBytes(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->name, "Demo");
    ASSERT_NE(read->findBus("bus:/music"), nullptr);
    EXPECT_FLOAT_EQ(read->findBus("bus:/music")->volume, 0.8f);
    const SoundBank::Event* music = read->findEvent("event:/music");
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->loop);
    // The text gives no 3d setting for this event, so this checks the default.
    EXPECT_FALSE(music->spatial);
    EXPECT_FLOAT_EQ(music->fadeOut, 1.5f);
    const SoundBank::Event* click = read->findEvent("event:/click");
    ASSERT_NE(click, nullptr);
    EXPECT_TRUE(click->spatial);
    EXPECT_FLOAT_EQ(click->minDistance, 2.0f);
    EXPECT_FLOAT_EQ(click->pitch, 1.5f);
    EXPECT_EQ(click->parameters, (std::map<std::string, float>{{"intensity", 0.25f}}));
    EXPECT_EQ(read->sounds.at("tone.wav"), bank->sounds.at("tone.wav"));
}

TEST(SoundBankTest, BadEventTextNamesItsLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"event event:/a sounds=a.wav\nevent event:/b loop=maybe", "line 2: bad setting loop=maybe"},
        {"sound x", "line 1: unknown entry sound"},
        {"event", "line 1: event needs a name"},
        {"bus bus:/a volume=-1", "line 1: bad setting volume=-1"},
        {"event event:/a colour=red", "line 1: bad setting colour=red"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(SoundBank::parseEventText(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(SoundBankTest, DamagedFilesAreRefused) {
    Bytes good = toneBank("event event:/a sounds=tone.wav", 0.05);
    Bytes truncated(good.begin(), good.end() - 100);
    Bytes badVersion = good;
    // The version is stored from byte 4 on, so writing 9 there yields the message about version 9.
    badVersion[4] = 9;
    // The bank holds tone.wav but its event asks for other.wav. Both the text parser and toBytes
    // let this through, so parse has to catch it.
    auto missing = SoundBank::parseEventText("event event:/a sounds=other.wav");
    missing->sounds["tone.wav"] = sineWav(0.01);
    auto unknownBus = SoundBank::parseEventText("event event:/a sounds=tone.wav bus=bus:/nowhere");
    unknownBus->sounds["tone.wav"] = sineWav(0.01);
    struct Case {
        Bytes bytes;
        const char* error;
    } cases[] = {
        {toBytes("not a bank at all"), "not a sound bank"},
        {truncated, "sound bank is truncated"},
        {badVersion, "sound bank version 9 is not supported"},
        {missing->toBytes(), "event event:/a names missing sound other.wav"},
        {unknownBus->toBytes(), "event event:/a names unknown bus bus:/nowhere"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(SoundBank::parse(c.bytes, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(SoundBankTest, WavDecodesAndDamagedSoundsAreRefused) {
    DecodedSound sound;
    ASSERT_TRUE(SoundDecoder::decode(sineWav(0.5, 440, 22050, 2), sound));
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sampleRate, 22050);
    // Frames count once for all channels: 0.5 s at 22050 Hz is 11025 frames, though stereo stores
    // 22050 samples.
    EXPECT_EQ(sound.frames(), 11025u);
    EXPECT_NEAR(sound.seconds(), 0.5, 1e-9);

    Bytes noData = sineWav(0.01);
    // The RIFF header takes 12 bytes and the format chunk 24, so a cut at 36 removes the data
    // chunk entirely.
    noData.resize(36);  // the header and format chunk only
    std::string error;
    EXPECT_FALSE(SoundDecoder::decode(noData, sound, &error));
    EXPECT_EQ(error, "WAV has no data chunk");
    // The OggS mark selects the Vorbis decoder, which must then refuse the rest.
    Bytes fakeOgg = toBytes("OggS and then nothing of a Vorbis stream");
    EXPECT_FALSE(SoundDecoder::decode(fakeOgg, sound, &error));
    EXPECT_EQ(error, "Ogg Vorbis stream is damaged");
    EXPECT_FALSE(SoundDecoder::decode(toBytes("ID3 mp3"), sound, &error));
}

}  // namespace
}  // namespace qelt::test
