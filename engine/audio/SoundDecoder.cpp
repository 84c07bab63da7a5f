/*
 * Turns the bytes of a WAV or Ogg Vorbis sound into interleaved 16-bit samples, and writes such
 * samples back as WAV. The format is told by the leading bytes, which pick one of two private
 * decoders for the whole buffer. Both fill the caller's sound only once their checks have passed,
 * so a refused input leaves it as it was. No state is kept between calls.
 */
#include "engine/audio/SoundDecoder.h"

#include <cstdlib>
#include <cstring>
#include <limits>

// Debian's libstb carries the decoder; the header alone declares it.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace qelt {

namespace {

// The top byte is made unsigned before its shift; as an int, a value of 128 or more would run into
// the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

// Returns false in every case, so a caller can report and leave in one statement.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

void putLe(Bytes& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

}  // namespace

bool SoundDecoder::decode(const Bytes& bytes, DecodedSound& sound, std::string* error) {
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return decodeWav(bytes, sound, error);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        return decodeVorbis(bytes, sound, error);
    return fail(error, "not a WAV or Ogg Vorbis sound");
}

bool SoundDecoder::decodeWav(const Bytes& bytes, DecodedSound& sound, std::string* error) {
    int format = 0, channels = 0, rate = 0, bits = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    // Each chunk is a four-byte name, a four-byte size and a body. Unknown ones are stepped over,
    // and the walk ends at the first data chunk, so the format chunk has to come before it.
    for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
        std::uint32_t size = le32(&bytes[pos + 4]);
        const std::uint8_t* body = &bytes[pos + 8];
        std::size_t available = bytes.size() - pos - 8;
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0) {
            if (size < 16 || size > available) return fail(error, "WAV format chunk is damaged");
            format = le16(body);
            channels = le16(body + 2);
            rate = int(le32(body + 4));
            bits = le16(body + 14);
            if (format == 0xFFFE && size >= 26) format = le16(body + 24);  // extensible: the sub-format's tag
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            data = body;
            dataSize = std::min<std::size_t>(size, available);  // a truncated file keeps what it has
            break;
        }
        if (size > available) break;
        // Bodies are padded to an even length: one of 5 bytes moves pos by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    if (channels < 1 || channels > 2 || rate <= 0 || rate > 384000)
        return fail(error, "WAV has no usable format chunk");
    if (!data) return fail(error, "WAV has no data chunk");
    bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool floats = format == 3 && bits == 32;
    if (!pcm && !floats)
        return fail(error, "WAV encoding " + std::to_string(format) + "/" + std::to_string(bits) +
                               " is not supported");
    std::size_t width = bits / 8;
    // Rounds down to whole frames: 11 bytes of 16-bit stereo hold 5 samples, which make 2 frames,
    // so 4 samples are kept.
    std::size_t count = dataSize / width / channels * channels;
    sound.channels = channels;
    sound.sampleRate = rate;
    sound.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + i * width;
        std::int16_t value = 0;
        if (floats) {
            float f;
            std::memcpy(&f, p, 4);
            // NaN becomes silence, and the clamp keeps the product within 16 bits; converting a
            // float that does not fit is undefined.
            f = f != f ? 0.0f : std::max(-1.0f, std::min(1.0f, f));
            value = std::int16_t(f * 32767.0f);
        } else if (bits == 8) {
            // Eight-bit WAV is unsigned with silence at 128: 0 becomes -32768 and 255 becomes
            // 32512.
            value = std::int16_t((int(p[0]) - 128) << 8);
        } else {
            value = std::int16_t(p[width - 2] | p[width - 1] << 8);  // the two most significant bytes
        }
        sound.samples[i] = value;
    }
    return true;
}

bool SoundDecoder::decodeVorbis(const Bytes& bytes, DecodedSound& sound, std::string* error) {
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max()))
        return fail(error, "Ogg Vorbis sound too large");
    int channels = 0, rate = 0;
    short* output = nullptr;
    // The result counts samples per channel, not in total. The library allocates output with
    // malloc, so it has to be freed here, also when the channel count is refused.
    int frames = stb_vorbis_decode_memory(bytes.data(), int(bytes.size()), &channels, &rate, &output);
    if (frames < 0 || !output) return fail(error, "Ogg Vorbis stream is damaged");
    if (channels < 1 || channels > 2) {
        std::free(output);
        return fail(error,
                    "Ogg Vorbis sound has " + std::to_string(channels) + " channels (mono or stereo only)");
    }
    sound.channels = channels;
    sound.sampleRate = rate;
    sound.samples.assign(output, output + std::size_t(frames) * channels);
    std::free(output);
    return true;
}

Bytes SoundDecoder::encodeWav(const DecodedSound& sound) {
    Bytes out;
    std::uint32_t dataSize = std::uint32_t(sound.samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the file's first 8 bytes: four samples make 8 data bytes, a size of
    // 44 and a file of 52.
    putLe(out, 36 + dataSize, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, std::uint32_t(sound.channels), 2);
    putLe(out, std::uint32_t(sound.sampleRate), 4);
    putLe(out, std::uint32_t(sound.sampleRate * sound.channels * 2), 4);
    putLe(out, std::uint32_t(sound.channels * 2), 2);
    putLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, dataSize, 4);
    for (std::int16_t s : sound.samples) putLe(out, std::uint16_t(s), 2);
    return out;
}

}  // namespace qelt
