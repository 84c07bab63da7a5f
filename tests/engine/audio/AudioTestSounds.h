#pragma once

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/SoundBank.h"
#include "engine/audio/SoundDecoder.h"

namespace qelt::test {

// A sine tone as mono (or stereo) PCM16 WAV bytes.
inline Bytes sineWav(double seconds, double frequency = 440.0, int sampleRate = 48000, int channels = 1,
                     double amplitude = 0.5) {
    DecodedSound sound;
    sound.channels = channels;
    sound.sampleRate = sampleRate;
    auto frames = std::size_t(seconds * sampleRate);
    for (std::size_t i = 0; i < frames; ++i) {
        auto value = std::int16_t(amplitude * 32767.0 *
                                  std::sin(2.0 * std::numbers::pi * frequency * double(i) / sampleRate));
        for (int c = 0; c < channels; ++c) sound.samples.push_back(value);
    }
    return SoundDecoder::encodeWav(sound);
}

// A bank from an event text whose sounds are all "tone.wav" (a sine of `seconds`).
inline Bytes toneBank(const std::string& eventText, double seconds = 1.0) {
    auto bank = SoundBank::parseEventText(eventText);
    bank->sounds["tone.wav"] = sineWav(seconds);
    return bank->toBytes();
}

}  // namespace qelt::test
