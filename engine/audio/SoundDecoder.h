#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Bytes.h"

namespace qelt {

// Sixteen-bit interleaved samples of one decoded sound.
struct DecodedSound {
    int channels = 0;
    int sampleRate = 0;
    std::vector<std::int16_t> samples;

    std::size_t frames() const noexcept { return channels > 0 ? samples.size() / channels : 0; }
    double seconds() const noexcept { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
};

// Decodes the sound formats banks carry: RIFF WAVE (PCM 8/16/24/32-bit, 32-bit float) and Ogg Vorbis.
class SoundDecoder {
public:
    // False with `error` filled when the bytes are neither format or are damaged.
    static bool decode(const Bytes& bytes, DecodedSound& sound, std::string* error = nullptr);
    // Mono or stereo PCM16 WAV bytes (tests and tools make sounds with it).
    static Bytes encodeWav(const DecodedSound& sound);

private:
    static bool decodeWav(const Bytes& bytes, DecodedSound& sound, std::string* error);
    static bool decodeVorbis(const Bytes& bytes, DecodedSound& sound, std::string* error);
};

}  // namespace qelt
