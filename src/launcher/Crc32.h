#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qelt {

// The standard reflected CRC-32 (polynomial 0xEDB88320, as in zlib and PNG), computed with carry-less
// multiplication where the processor has it and by slicing-by-16 tables everywhere else.
class Crc32 {
public:
    // Continues `crc` (a finished CRC, 0 to start) over `data`, like zlib's crc32(crc, data, size).
    static std::uint32_t update(std::uint32_t crc, std::span<const std::uint8_t> data) noexcept;
    static std::uint32_t compute(std::span<const std::uint8_t> data) noexcept { return update(0, data); }

    // The table path alone, for machines without carry-less multiplication and for cross-checks.
    static std::uint32_t updatePortable(std::uint32_t crc, std::span<const std::uint8_t> data) noexcept;
    static bool hasAcceleration() noexcept;
};

} // namespace qelt
