/*
 * Computes CRC-32 along two paths that give the same result. update hands the leading whole
 * 16-byte blocks to foldClmul when the processor supports it and there are at least 64 bytes, then
 * lets slice16 finish; updatePortable uses slice16 alone. Both helpers take and return the
 * inverted register, so the public methods complement on entry and on exit, which is what lets a
 * finished CRC be continued.
 */
#include "src/content/Crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QELT_CRC_CLMUL 1
#endif

namespace qelt {

namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

// Slicing tables derived from the byte table: table k advances a byte that is k bytes further away.
constexpr Tables makeTables() {
    Tables t{};
    t[0] = Crc32::MakeCRC32Table();
    // Each step runs the previous table's entry through one more zero byte, so table k - 1 must be
    // complete before table k. For example t[0][1] is 0x77073096, so t[1][1] is 0x00770730 ^
    // t[0][0x96].
    for (std::size_t k = 1; k < 16; ++k)
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables tables = makeTables();

// memcpy permits unaligned addresses. The first byte in memory lands in the low bits on either
// byte order: 01 02 03 04 loads as 0x04030201.
inline std::uint32_t load32(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// Works on the inverted register, as the CRC definition does between its start and final complement.
std::uint32_t slice16(std::uint32_t c, const std::uint8_t* p, std::size_t n) noexcept {
    // The first of the 16 bytes has 15 more behind it and uses tables[15]; the last uses
    // tables[0]. The register is 32 bits wide, so it is mixed into the first word only. With n = 0
    // nothing is read and c comes back unchanged.
    while (n >= 16) {
        std::uint32_t a = load32(p) ^ c;
        std::uint32_t b = load32(p + 4);
        std::uint32_t d = load32(p + 8);
        std::uint32_t e = load32(p + 12);
        c = tables[15][a & 0xFF] ^ tables[14][(a >> 8) & 0xFF] ^ tables[13][(a >> 16) & 0xFF] ^
            tables[12][a >> 24] ^ tables[11][b & 0xFF] ^ tables[10][(b >> 8) & 0xFF] ^
            tables[9][(b >> 16) & 0xFF] ^ tables[8][b >> 24] ^ tables[7][d & 0xFF] ^
            tables[6][(d >> 8) & 0xFF] ^ tables[5][(d >> 16) & 0xFF] ^ tables[4][d >> 24] ^
            tables[3][e & 0xFF] ^ tables[2][(e >> 8) & 0xFF] ^ tables[1][(e >> 16) & 0xFF] ^
            tables[0][e >> 24];
        p += 16;
        n -= 16;
    }
    while (n-- > 0) c = tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#ifdef QELT_CRC_CLMUL

// SSE4.1 is required as well because foldClmul ends with _mm_extract_epi32.
bool detectClmul() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

// Set during static initialization. A CRC computed earlier, by another file's initializer, still
// sees false and takes the table path, with the same result.
const bool clmulAvailable = detectClmul();

// Multiplies each half of acc by its own constant and adds the next block by XOR. The target
// attribute lets these instructions compile without build flags, so callers must check
// clmulAvailable first.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold128(__m128i acc, __m128i next,
                                                                __m128i k) noexcept {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// Folds 64-byte blocks four lanes at a time, then reduces with Barrett's method (the constants are the
// bit-reflected x^n mod P values for the folding distances used). Needs n >= 64 and n a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t foldClmul(std::uint32_t c, const std::uint8_t* p,
                                                                 std::size_t n) noexcept {
    // _mm_load_si128 needs 16-byte alignment, hence the alignas on these arrays.
    alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};

    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30));
    // The register enters through the first four bytes, just as in slice16.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    p += 64;
    n -= 64;

    // Each lane moves 64 bytes ahead per round, and its low product is saved before the lane is
    // overwritten by the high one. With n = 208 at entry, two rounds run and 16 bytes remain for
    // the single-lane loop.
    while (n >= 64) {
        __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, k, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k, 0x11);
        x1 =
            _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00)));
        x2 =
            _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10)));
        x3 =
            _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20)));
        x4 =
            _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30)));
        p += 64;
        n -= 64;
    }

    // The lanes merge in memory order, each fold carrying x1 forward by 16 bytes, so the sequence
    // x2, x3, x4 matters.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = fold128(x1, x2, k);
    x1 = fold128(x1, x3, k);
    x1 = fold128(x1, x4, k);
    while (n >= 16) {
        x1 = fold128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k);
        p += 16;
        n -= 16;
    }

    // 128 bits down to 64.
    __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // Selector 0x10 pairs the low half of x1 with the high constant of k, which still holds k3k4
    // here.
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);

    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask32), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // The remainder sits in the second 32-bit lane, still inverted; the caller complements it.
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

#endif

}  // namespace

// The inner complement undoes the final one of the previous call, so empty data returns `crc`
// unchanged.
std::uint32_t Crc32::updatePortable(std::uint32_t crc, std::span<const std::uint8_t> data) noexcept {
    return ~slice16(~crc, data.data(), data.size());
}

std::uint32_t Crc32::update(std::uint32_t crc, std::span<const std::uint8_t> data) noexcept {
    std::uint32_t c = ~crc;
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
#ifdef QELT_CRC_CLMUL
    if (clmulAvailable && n >= 64) {
        // Clearing the low four bits rounds down to a multiple of 16: 100 bytes give 96 for
        // folding and 4 for slice16.
        std::size_t blocks = n & ~static_cast<std::size_t>(15);
        c = foldClmul(c, p, blocks);
        p += blocks;
        n -= blocks;
    }
#endif
    // Handles the 0 to 15 bytes left after folding, or the whole input when folding was not used.
    return ~slice16(c, p, n);
}

// Tells what the processor offers, not which path a call takes: inputs under 64 bytes use the
// tables regardless.
bool Crc32::hasAcceleration() noexcept {
#ifdef QELT_CRC_CLMUL
    return clmulAvailable;
#else
    return false;
#endif
}

}  // namespace qelt
