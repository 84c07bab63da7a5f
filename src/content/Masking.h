#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

// The masking of protected launcher files and of the Lua bundle, shared by the client that unmasks
// them and the content tool that masks them (the constants are in MaskConstants.h). Every routine is
// its own inverse.
class Masking {
public:
    // The key bytes of a key text: groups of three characters from the start (the last may be
    // shorter), each a decimal byte. A group that is not one rejects the whole key: the result is
    // empty and `rejection`, when given, says which group.
    static std::vector<std::uint8_t> ParseXorKey(std::string_view xorKeyStr,
                                                 std::string* rejection = nullptr);
    // In place: data[i] ^= keyData[i % key length]; an empty key leaves the data as it is.
    static void SimpleXor(std::span<std::uint8_t> data, std::span<const std::uint8_t> keyData);
    // Every byte of the UTF-8 text XOR-ed with the one-byte text mask.
    static std::string SimpleStringXor(std::string_view c);
    // Masks or unmasks a Lua bundle in place: the first four bytes are the little-endian seed of a
    // 32-bit linear congruential generator and stay as they are; each later byte is XOR-ed with
    // byte (i % 4) of the generator's state, advanced at every multiple of 4. Fewer than four bytes
    // are left as they are.
    static void _MaskData(std::span<std::uint8_t> data);
};

}  // namespace qelt
