/*
 * Turns CRC-32 values into text: the overloads for bytes in memory and the file reader get a
 * number from Crc32, and Of alone writes the digits.
 */
#include "src/content/CrcText.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "src/content/Crc32.h"

namespace qelt {

std::string CrcText::Of(std::uint32_t crc) {
    static constexpr char digits[] = "0123456789abcdef";
    char buffer[8];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // Digits fill the buffer from its end, so 0x1a writes 'a', then '1'. Testing after the body
    // makes zero give "0".
    do {
        *--p = digits[crc & 0xF];
        crc >>= 4;
    } while (crc != 0);
    return std::string(p, end);
}

std::string CrcText::CRC32string(std::span<const std::uint8_t> bytes) {
    return Of(Crc32::compute(bytes));
}

std::string CrcText::CRC32string(std::string_view bytes) {
    return Of(Crc32::compute(bytes));
}

std::string CrcText::CRC32file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "cannot open " + path);
    std::uint32_t crc = 0;
    std::vector<std::uint8_t> buffer(1 << 16);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        std::size_t got = static_cast<std::size_t>(in.gcount());
        // The last read usually comes up short and fails the stream, yet its bytes count: 150000
        // bytes arrive as 65536, 65536 and 18928.
        crc = Crc32::update(crc, {buffer.data(), got});
    }
    // Reaching the end sets eofbit and failbit, never badbit.
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
    return Of(crc);
}

}  // namespace qelt
