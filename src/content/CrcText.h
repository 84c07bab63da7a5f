#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qelt {

// The one text form of every CRC in the system, as content hosts publish it and the launcher compares
// it: the standard CRC-32 in lowercase hexadecimal without leading zeros ("0" for no bytes).
class CrcText {
public:
    static std::string CRC32string(std::span<const std::uint8_t> bytes);
    static std::string CRC32string(std::string_view bytes);
    // The text form of a whole file's CRC, read in pieces; throws std::system_error when the file
    // cannot be opened or read.
    static std::string CRC32file(const std::string& path);
    static std::string Of(std::uint32_t crc);
};

}  // namespace qelt
