#include "src/content/Masking.h"

#include <charconv>
#include <cstring>

#include "src/content/MaskConstants.h"

namespace qelt {

std::vector<std::uint8_t> Masking::ParseXorKey(std::string_view xorKeyStr, std::string* rejection) {
    std::vector<std::uint8_t> key;
    key.reserve((xorKeyStr.size() + 2) / 3);
    for (std::size_t i = 0; i < xorKeyStr.size(); i += 3) {
        std::string_view group = xorKeyStr.substr(i, 3);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(group.data(), group.data() + group.size(), value);
        if (ec != std::errc{} || end != group.data() + group.size() || value > 255) {
            if (rejection)
                *rejection = "XorKey group \"" + std::string(group) + "\" at " + std::to_string(i) +
                             " is not a byte from 0 to 255; the key is rejected";
            return {};
        }
        key.push_back(static_cast<std::uint8_t>(value));
    }
    return key;
}

void Masking::SimpleXor(std::span<std::uint8_t> data, std::span<const std::uint8_t> keyData) {
    // An empty key (a rejected key text) leaves the data as it is rather than dividing by zero.
    if (keyData.empty()) return;
    const std::size_t keyLength = keyData.size();
    std::size_t k = 0;
    for (std::uint8_t& b : data) {
        b ^= keyData[k];
        if (++k == keyLength) k = 0;
    }
}

std::string Masking::SimpleStringXor(std::string_view c) {
    // The bytes are kept as they come out, so that masking twice always gives the text back.
    std::string out(c);
    for (char& ch : out) ch = static_cast<char>(static_cast<std::uint8_t>(ch) ^ mask::StringXorMask);
    return out;
}

namespace {

// The generator advanced n steps at once: seed * A^n + C * (A^(n-1) + ... + 1).
struct Jump {
    std::uint32_t a;
    std::uint32_t c;
};

constexpr Jump jumpAhead(unsigned n) {
    Jump j{1, 0};
    for (unsigned i = 0; i < n; ++i) j = {j.a * mask::LuaBundleA, j.c * mask::LuaBundleA + mask::LuaBundleC};
    return j;
}

constexpr unsigned maskLanes = 8;
constexpr Jump laneJump = jumpAhead(maskLanes);

}  // namespace

void Masking::_MaskData(std::span<std::uint8_t> data) {
    if (data.size() < 4) return;
    std::uint8_t* p = data.data() + 4;
    std::size_t words = (data.size() - 4) / 4;
    std::size_t tail = (data.size() - 4) % 4;

    // Eight independent generator lanes, each stepping eight words ahead, keep the multiplier busy;
    // lane k always holds the state for the k-th word still to mask.
    std::uint32_t seed = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                         static_cast<std::uint32_t>(data[2]) << 16 |
                         static_cast<std::uint32_t>(data[3]) << 24;
    std::uint32_t lane[maskLanes];
    for (unsigned k = 0; k < maskLanes; ++k) {
        seed = seed * mask::LuaBundleA + mask::LuaBundleC;
        lane[k] = seed;
    }
    auto maskWord = [](std::uint8_t* at, std::uint32_t state) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        word ^= state;
        std::memcpy(at, &word, 4);
#else
        for (int i = 0; i < 4; ++i) at[i] ^= static_cast<std::uint8_t>(state >> (8 * i));
#endif
    };
    for (; words >= maskLanes; words -= maskLanes, p += 4 * maskLanes) {
        for (unsigned k = 0; k < maskLanes; ++k) {
            maskWord(p + 4 * k, lane[k]);
            lane[k] = lane[k] * laneJump.a + laneJump.c;
        }
    }
    // Fewer than eight words remain; their states are lane[0..words), the partial word's lane[words].
    for (unsigned k = 0; k < words; ++k, p += 4) maskWord(p, lane[k]);
    for (std::size_t i = 0; i < tail; ++i) p[i] ^= static_cast<std::uint8_t>(lane[words] >> (8 * i));
}

}  // namespace qelt
