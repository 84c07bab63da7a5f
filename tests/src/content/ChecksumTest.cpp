/*
 * Checks the CRC-32 code in its binary, text, piecewise and file forms, and the byte masking
 * beside it: a digit string parsed into an XOR key, that key repeated over data, and two keyless
 * masks that undo themselves. Expected results come from literals, from zlib or from a generator
 * written out again in the test, so the code is judged by something outside itself. The random
 * engines have fixed seeds, so a failure comes back with the same bytes.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include <random>

#include <zlib.h>

#include "src/content/Crc32.h"
#include "src/content/CrcText.h"
#include "src/content/MaskConstants.h"
#include "src/content/Masking.h"

namespace qelt {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Crc32Test, KnownValuesAndTextForm) {
    struct Case {
        std::string_view input;
        std::uint32_t crc;
        std::string_view text;
    };
    // The empty input has CRC 0, and its text is the single digit "0", not an empty string.
    const Case cases[] = {
        {"123456789", 0xCBF43926u, "cbf43926"},
        {"", 0u, "0"},
        {"a", 0xE8B7BE43u, "e8b7be43"},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u, "414fa339"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crc32::compute(c.input), c.crc) << c.input;
        EXPECT_EQ(CrcText::CRC32string(c.input), c.text) << c.input;
    }
}

TEST(Crc32Test, TextFormHasNoLeadingZeros) {
    // Search a short input whose CRC is below 0x10000000, so that it has fewer than eight digits.
    for (std::uint32_t i = 0;; ++i) {
        // The loop has no bound of its own. About one CRC in sixteen has a zero top digit, so the
        // search normally ends after a few tries.
        std::string input = std::to_string(i);
        std::uint32_t crc = Crc32::compute(input);
        if (crc < 0x10000000u) {
            std::string text = CrcText::CRC32string(input);
            EXPECT_LT(text.size(), 8u);
            EXPECT_NE(text.front(), '0');
            // Reading the text back as hexadecimal shows that only zeros were dropped.
            EXPECT_EQ(std::stoul(text, nullptr, 16), crc);
            break;
        }
    }
}

TEST(Crc32Test, TableIsTheReflectedPolynomialTable) {
    // The constexpr makes the compiler build the table, so the test stops compiling if
    // MakeCRC32Table can no longer run at compile time.
    constexpr std::array<std::uint32_t, 256> table = Crc32::MakeCRC32Table();
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 0x77073096u);
    // Entry 128 is the polynomial itself: 0x80 shifted right seven times is 1, and the eighth step
    // shifts that bit out and XORs the polynomial into zero.
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    const z_crc_t* zlibTable = get_crc_table();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], zlibTable[i]) << i;
}

TEST(Crc32Test, AgreesWithZlibOverLengthsAndAlignments) {
    std::mt19937 random(20240501);
    std::vector<std::uint8_t> buffer(70000);
    for (auto& b : buffer) b = static_cast<std::uint8_t>(random());

    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 1023u, 4096u, 4097u, 65535u, 65536u, 69000u})
        lengths.push_back(n);

    // Seventeen consecutive offsets bring the start of the data to each alignment within 16 bytes.
    for (std::size_t offset = 0; offset < 17; ++offset) {
        for (std::size_t n : lengths) {
            // The largest span, 16 + 69000, still fits the 70000 bytes; the check keeps a longer
            // length added later from reading past the buffer.
            if (offset + n > buffer.size()) continue;
            std::span<const std::uint8_t> data(buffer.data() + offset, n);
            auto expected = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(n)));
            ASSERT_EQ(Crc32::compute(data), expected) << "offset " << offset << " length " << n;
            // The portable routine is compared with zlib on the same span, so an error in it can't
            // hide behind compute().
            ASSERT_EQ(Crc32::updatePortable(0, data), expected) << "offset " << offset << " length " << n;
        }
    }
}

TEST(Crc32Test, ContinuesAcrossPiecesLikeZlib) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> buffer(10000);
    for (auto& b : buffer) b = static_cast<std::uint8_t>(random());
    std::uint32_t crc = 0;
    std::size_t at = 0;
    // The pieces end at 1, 64, 128, 193, 393, 1393 and 4726, so the running CRC is carried over
    // both aligned and odd positions. The value passed on is a finished CRC, with no inversion
    // between pieces.
    for (std::size_t piece : {1u, 63u, 64u, 65u, 200u, 1000u, 3333u}) {
        crc = Crc32::update(crc, {buffer.data() + at, piece});
        at += piece;
    }
    EXPECT_EQ(crc, static_cast<std::uint32_t>(crc32(0, buffer.data(), static_cast<uInt>(at))));
}

TEST(Crc32Test, FileFormMatchesBytes) {
    std::string path = ::testing::TempDir() + "crc_file_" + std::to_string(::getpid()) + ".bin";
    std::string content(200000, '\0');
    // As 31 is odd, each run of 256 bytes holds each byte value once, zeros and line ends
    // included; a reader that stopped at a zero would give another CRC.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + 7);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(CrcText::CRC32file(path), CrcText::CRC32string(content));
    std::remove(path.c_str());
    // A missing file must throw; a returned "0" would look like the CRC of an empty file.
    EXPECT_THROW(CrcText::CRC32file(path), std::system_error);
}

TEST(XorKeyTest, ParsesGroupsOfThreeDigits) {
    struct Case {
        std::string_view text;
        Bytes key;
    };
    const Case cases[] = {
        {"0121800", {12, 180, 0}},  // seven digits: the last group is the single remaining digit
        {"2550019", {255, 1, 9}},  {"007", {7}}, {"25", {25}}, {"", {}},
    };
    for (const Case& c : cases) {
        std::string rejection;
        EXPECT_EQ(Masking::ParseXorKey(c.text, &rejection), c.key) << c.text;
        // The empty message is what tells the valid empty key for "" from the empty key of a
        // rejected text.
        EXPECT_EQ(rejection, "") << c.text;
    }
}

TEST(XorKeyTest, MalformedGroupRejectsTheWholeKeyAndNamesTheGroup) {
    struct Case {
        std::string_view text;
        std::string_view group;
    };
    // A sign, a space or a point would pass a lenient number parser, so these are tried on
    // purpose. In "000999" the first group is good, yet the whole key is refused, and the position
    // named is the character offset 3, not the group number.
    const Case cases[] = {{"256", "\"256\" at 0"}, {"12a456", "\"12a\" at 0"}, {"-01", "\"-01\" at 0"},
                          {" 12", "\" 12\" at 0"}, {"1.2", "\"1.2\" at 0"},    {"000999", "\"999\" at 3"}};
    for (const Case& c : cases) {
        std::string rejection;
        EXPECT_TRUE(Masking::ParseXorKey(c.text, &rejection).empty()) << c.text;
        EXPECT_NE(rejection.find(c.group), std::string::npos) << rejection;
    }
}

TEST(SimpleXorTest, KeyRepeatsOverTheData) {
    Bytes data = {0x00, 0x0F, 0xF0, 0xFF, 0x55};
    Masking::SimpleXor(data, Bytes{0xAA});
    EXPECT_EQ(data, (Bytes{0xAA, 0xA5, 0x5A, 0x55, 0xFF}));

    Bytes shortData = {1, 2};
    // A key longer than the data is used only as far as the data goes: 1^1 and 2^2 both give 0.
    Masking::SimpleXor(shortData, Bytes{1, 2, 3, 4});
    EXPECT_EQ(shortData, (Bytes{0, 0}));

    // Over zero bytes the result is the key stream itself, here stopping in the middle of the
    // third round.
    Bytes threeKey = {0, 0, 0, 0, 0, 0, 0};
    Masking::SimpleXor(threeKey, Bytes{1, 2, 3});
    EXPECT_EQ(threeKey, (Bytes{1, 2, 3, 1, 2, 3, 1}));

    // A rejected key is empty; the data must stay as it is.
    Bytes untouched = {9, 8, 7};
    Masking::SimpleXor(untouched, Masking::ParseXorKey("999"));
    EXPECT_EQ(untouched, (Bytes{9, 8, 7}));
}

TEST(SimpleStringXorTest, IsItsOwnInverseAndMasksEveryByte) {
    for (std::string_view text : {"", "hello", "登录服务器，请稍候", "mixed 中文 text\n"}) {
        std::string masked = Masking::SimpleStringXor(text);
        ASSERT_EQ(masked.size(), text.size());
        // An empty text has nothing to mask, so its masked form is equal to it.
        if (!text.empty()) {
            EXPECT_NE(masked, text);
        }
        EXPECT_EQ(Masking::SimpleStringXor(masked), text);
    }
}

TEST(MaskDataTest, TwiceGivesBackTheBytesAndKeepsTheSeed) {
    std::mt19937 random(99);
    for (std::size_t n : {4u, 5u, 7u, 8u, 9u, 100u, 4099u}) {
        Bytes original(n);
        for (auto& b : original) b = static_cast<std::uint8_t>(random());
        Bytes data = original;
        Masking::_MaskData(data);
        // The first four bytes are the seed. They must stay in clear, because the second call
        // reads them again to make the same stream.
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4, original.begin()));
        // Up to length 8 at most four bytes are masked, too few to demand a visible change for an
        // arbitrary seed.
        if (n > 8) {
            EXPECT_NE(data, original);
        }
        Masking::_MaskData(data);
        EXPECT_EQ(data, original) << n;
    }
}

TEST(MaskDataTest, FollowsTheGeneratorByteByByte) {
    // Lengths around the eight-word blocks of the fast path, with and without a partial last word.
    for (std::size_t n : {5u, 12u, 35u, 36u, 37u, 39u, 103u, 1000u}) {
        // 36 bytes are the seed plus exactly one block of eight words; 35 falls a byte short of it
        // and 37 runs a byte over. Zero data makes the output equal to the generator's stream.
        Bytes data(n, 0);
        // The seed is read as a little-endian word, so 78 56 34 12 is 0x12345678.
        data[0] = 0x78;
        data[1] = 0x56;
        data[2] = 0x34;
        data[3] = 0x12;
        Masking::_MaskData(data);
        std::uint32_t seed = 0x12345678u;
        for (std::size_t i = 4; i < n; ++i) {
            // The generator steps before its first use, so the seed itself masks nothing. Index 4
            // takes the low byte of the new word, index 5 the next one, and index 8 steps again;
            // the product wraps at 32 bits.
            if (i % 4 == 0) seed = seed * mask::LuaBundleA + mask::LuaBundleC;
            ASSERT_EQ(data[i], static_cast<std::uint8_t>(seed >> (8 * (i % 4))))
                << "length " << n << " index " << i;
        }
    }
}

TEST(MaskDataTest, ShortInputIsLeftAlone) {
    // Three bytes are too few to hold a seed.
    Bytes data = {1, 2, 3};
    Masking::_MaskData(data);
    EXPECT_EQ(data, (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace qelt
