#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qelt {

// The standard reflected CRC-32 (polynomial 0xEDB88320, as in zlib and PNG), computed with carry-less
// multiplication where the processor has it and by slicing-by-16 tables everywhere else.
class Crc32 {
public:
    // Continues `crc` (a finished CRC, 0 to start) over `data`, like zlib's crc32(crc, data, size).
    static std::uint32_t update(std::uint32_t crc, std::span<const std::uint8_t> data) noexcept;
    static std::uint32_t compute(std::span<const std::uint8_t> data) noexcept { return update(0, data); }
    static std::uint32_t compute(std::string_view bytes) noexcept {
        return compute({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }

    // The 256-entry byte table: entry i is i shifted right eight times, XOR-ing the polynomial in
    // whenever the bit shifted out is 1. Every faster table is derived from it.
    static constexpr std::array<std::uint32_t, 256> MakeCRC32Table() {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }

    // The table path alone, for machines without carry-less multiplication and for cross-checks.
    static std::uint32_t updatePortable(std::uint32_t crc, std::span<const std::uint8_t> data) noexcept;
    static bool hasAcceleration() noexcept;
};

}  // namespace qelt
