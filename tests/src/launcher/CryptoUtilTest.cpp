/*
 * Pins down the hex, MD5 and AES-CBC helpers with known digests, a published cipher vector, round
 * trips and failure cases. Empty arguments raise ArgumentMissingError, malformed hex raises
 * FormatError, and wrong sizes or broken padding raise CryptographicError, so callers can tell
 * these apart. The last test ties the CDN filter key to the MD5 text of the built-in secret.
 */
#include <gtest/gtest.h>

#include "src/launcher/CryptoUtil.h"

namespace qelt {
namespace {

const Bytes key16 = toBytes("0123456789abcdef");
const Bytes iv16 = toBytes("fedcba9876543210");

TEST(CryptoUtilTest, HexTextForms) {
    EXPECT_EQ(CryptoUtil::BytesToHexString({0x00, 0xAB}), "00ab");
    EXPECT_EQ(CryptoUtil::BytesToHexString({}), "");

    struct Case {
        std::string_view text;
        Bytes bytes;
    };
    // The text is cut into pairs before spaces are dropped: "a bc" splits into "a " and "bc" and
    // gives 0A BC, whereas dropping the space first would give AB 0C.
    const Case cases[] = {
        {"00ab", {0x00, 0xAB}},
        {"FFfe", {0xFF, 0xFE}},
        {"abc", {0xAB, 0x0C}},   // a final single digit is the low half of its byte
        {"a bc", {0x0A, 0xBC}},  // spaces inside a pair are removed
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CryptoUtil::HexStringToBytes(c.text), c.bytes) << c.text;

    // A pair of two spaces has no digit left and is an error, unlike the empty text, which yields
    // no bytes.
    for (std::string_view bad : {"zz", "0g", "  ", "-1"})
        EXPECT_THROW(CryptoUtil::HexStringToBytes(bad), FormatError) << bad;
}

TEST(CryptoUtilTest, Md5IsTheStandardDigest) {
    EXPECT_EQ(CryptoUtil::MD5Str("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CryptoUtil::MD5Str("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(CryptoUtil::MD5Hash(toBytes("a")).size(), 16u);
    // MD5 does define a digest for empty input, but this helper treats an empty text as a missing
    // argument.
    EXPECT_THROW(CryptoUtil::MD5Str(""), ArgumentMissingError);
}

TEST(CryptoUtilTest, AesRoundTripsForEveryKeySize) {
    const Bytes plain = toBytes("登录服务器 - some text that spans several blocks of sixteen bytes");
    for (std::size_t keySize : {16u, 24u, 32u}) {
        Bytes key(keySize, 0x5C);
        Bytes cipher = CryptoUtil::AESEncrypte(plain, key, iv16);
        EXPECT_EQ(cipher.size() % 16, 0u);
        // PKCS7 adds 1 to 16 bytes, so the cipher text is strictly longer than the plain text.
        EXPECT_GT(cipher.size(), plain.size());
        EXPECT_EQ(CryptoUtil::AESDecrypte(cipher, key, iv16), plain);
    }
    // A block-sized input gains a whole padding block.
    EXPECT_EQ(CryptoUtil::AESEncrypte(Bytes(16, 1), key16, iv16).size(), 32u);
}

TEST(CryptoUtilTest, KnownAes128CbcVector) {
    // NIST SP 800-38A F.2.1, first block, with the PKCS7 block that follows it.
    Bytes key = CryptoUtil::HexStringToBytes("2b7e151628aed2a6abf7158809cf4f3c");
    Bytes iv = CryptoUtil::HexStringToBytes("000102030405060708090a0b0c0d0e0f");
    Bytes plain = CryptoUtil::HexStringToBytes("6bc1bee22e409f96e93d7e117393172a");
    Bytes cipher = CryptoUtil::AESEncrypte(plain, key, iv);
    ASSERT_EQ(cipher.size(), 32u);
    EXPECT_EQ(CryptoUtil::BytesToHexString(Bytes(cipher.begin(), cipher.begin() + 16)),
              "7649abac8119b246cee98e9b12e9197d");
}

TEST(CryptoUtilTest, WrongVectorGarblesOnlyTheFirstBlock) {
    const Bytes plain = toBytes("first block here|second block ok|third block fine");
    Bytes cipher = CryptoUtil::AESEncrypte(plain, key16, iv16);
    Bytes wrongIv = iv16;
    // In CBC the vector is XORed into the first decrypted block only, and each later block uses
    // the cipher block before it. The padding sits in the last block, so decryption still succeeds
    // and the length is unchanged.
    wrongIv[3] ^= 0xFF;
    Bytes decrypted = CryptoUtil::AESDecrypte(cipher, key16, wrongIv);
    ASSERT_EQ(decrypted.size(), plain.size());
    EXPECT_NE(Bytes(decrypted.begin(), decrypted.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
    EXPECT_EQ(Bytes(decrypted.begin() + 16, decrypted.end()), Bytes(plain.begin() + 16, plain.end()));
}

TEST(CryptoUtilTest, MissingArgumentsAreNamedInOrder) {
    struct Case {
        Bytes data, key, iv;
        std::string name;
    };
    // Each row fills in one more argument, so the reported name shows which check ran first; with
    // all three empty it must be "data". The spelling, including capitals, is compared exactly.
    const Case cases[] = {
        {{}, {}, {}, "data"},
        {{1}, {}, {}, "Key"},
        {{1}, key16, {}, "IV"},
    };
    for (const Case& c : cases) {
        for (bool encrypt : {true, false}) {
            try {
                encrypt ? CryptoUtil::AESEncrypte(c.data, c.key, c.iv)
                        : CryptoUtil::AESDecrypte(c.data, c.key, c.iv);
                ADD_FAILURE() << "no error for " << c.name;
            } catch (const ArgumentMissingError& e) {
                EXPECT_EQ(e.paramName(), c.name);
            }
        }
    }
}

TEST(CryptoUtilTest, CipherFailuresReachTheCaller) {
    Bytes cipher = CryptoUtil::AESEncrypte(toBytes("secret"), key16, iv16);
    Bytes otherKey = key16;
    otherKey[0] ^= 1;
    // A wrong key breaks the padding (with overwhelming likelihood for this fixed input).
    EXPECT_THROW(CryptoUtil::AESDecrypte(cipher, otherKey, iv16), CryptographicError);
    // Sizes are checked as well as presence: 15 bytes is not a whole cipher block, 15 is no AES
    // key length, and the vector must be 16 bytes, not 8.
    EXPECT_THROW(CryptoUtil::AESDecrypte(Bytes(15, 0), key16, iv16), CryptographicError);
    EXPECT_THROW(CryptoUtil::AESEncrypte(toBytes("x"), Bytes(15, 1), iv16), CryptographicError);
    EXPECT_THROW(CryptoUtil::AESEncrypte(toBytes("x"), key16, Bytes(8, 1)), CryptographicError);
}

TEST(CryptoUtilTest, FilterKeyIsDerivedFromTheSecretKey) {
    EXPECT_EQ(CryptoUtil::SecretKey, "Tb7qLw2XcuVn9Rd");
    std::string digest = CryptoUtil::MD5Str(CryptoUtil::SecretKey);
    CryptoUtil::FilterKey filter = CryptoUtil::CdnFilterKey();
    // The digest is 32 hex characters, and its halves are used as text rather than decoded: 16
    // characters make a 16-byte AES-128 key, and the other 16 make the vector.
    EXPECT_EQ(toText(filter.Key), digest.substr(0, 16));
    EXPECT_EQ(toText(filter.IV), digest.substr(16));
}

}  // namespace
}  // namespace qelt
