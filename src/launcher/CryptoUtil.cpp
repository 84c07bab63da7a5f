/*
 * Encrypts, decrypts and hashes whole buffers in memory through OpenSSL, and converts between
 * bytes and hexadecimal text. Both AES directions share runCipher, which rejects empty arguments,
 * picks the cipher by key length and reports OpenSSL failures through fail. The CDN filter key
 * draws on the other helpers: SecretKey is hashed, halved and written as hex, which yields a key
 * and a vector of the sizes the AES methods accept. SecretKey is the only state kept between
 * calls.
 */
#include "src/launcher/CryptoUtil.h"

#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Hashed anew at each CdnFilterKey call, so a replaced value takes effect from the next call on.
std::string CryptoUtil::SecretKey = "Tb7qLw2XcuVn9Rd";

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs before aesCbc, so an empty key or vector is reported as a missing argument and not as a
// wrong size.
void requireArguments(const Bytes& data, const Bytes& key, const Bytes& iv) {
    if (data.empty()) throw ArgumentMissingError("data");
    if (key.empty()) throw ArgumentMissingError("Key");
    if (iv.empty()) throw ArgumentMissingError("IV");
}

const EVP_CIPHER* aesCbc(const Bytes& key, const Bytes& iv) {
    if (iv.size() != 16)
        throw CryptographicError(
            "Specified initialization vector (IV) does not match the block size for this algorithm.");
    switch (key.size()) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            throw CryptographicError("Specified key is not a valid size for this algorithm.");
    }
}

// Takes the oldest queued OpenSSL error for the message and drops the rest, so that a later
// failure on this thread does not report a stale one. With an empty queue the message is just the
// given text.
[[noreturn]] void fail(const char* what) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string message = what;
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        message += ": ";
        message += buffer;
    }
    throw CryptographicError(message);
}

Bytes runCipher(const Bytes& data, const Bytes& key, const Bytes& iv, bool encrypt) {
    requireArguments(data, key, iv);
    const EVP_CIPHER* cipher = aesCbc(key, iv);
    // Owned by a smart pointer because fail throws: the context is freed on every way out.
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        fail("cannot start the cipher");
    // Padding adds 1 to 16 bytes, so one spare block is enough: 32 bytes of plain text become 48,
    // 30 become 32.
    Bytes out(data.size() + 16);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1)
        fail("cipher update failed");
    int tail = 0;
    // Decryption checks the padding here, after the last block, so a wrong key normally shows up
    // only at this call.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1)
        fail(encrypt ? "encryption failed" : "Padding is invalid and cannot be removed");
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

Bytes md5(const std::uint8_t* data, std::size_t size) {
    Bytes digest(16);
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest.data(), &length, EVP_md5(), nullptr) != 1 || length != 16)
        fail("MD5 failed");
    return digest;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Bytes CryptoUtil::AESEncrypte(const Bytes& data, const Bytes& Key, const Bytes& IV) {
    return runCipher(data, Key, IV, true);
}

Bytes CryptoUtil::AESDecrypte(const Bytes& data, const Bytes& Key, const Bytes& IV) {
    return runCipher(data, Key, IV, false);
}

Bytes CryptoUtil::MD5Hash(const Bytes& data) {
    if (data.empty()) throw ArgumentMissingError("data");
    return md5(data.data(), data.size());
}

std::string CryptoUtil::MD5Str(std::string_view str) {
    return BytesToHexString(MD5Hash(toBytes(str)));
}

// Each pair of characters gives one byte, and a space inside a pair is skipped: "abc" is padded to
// "abc " and gives 0xAB, 0x0C. A pair of two spaces throws, while empty text gives no bytes.
Bytes CryptoUtil::HexStringToBytes(std::string_view hexString) {
    std::string text(hexString);
    if (text.size() % 2 != 0) text += ' ';
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        int digits = 0;
        for (char c : {text[i], text[i + 1]}) {
            if (c == ' ') continue;
            int digit = hexValue(c);
            if (digit < 0) throw FormatError("Could not find any recognizable digits.");
            value = value * 16 + digit;
            ++digits;
        }
        if (digits == 0) throw FormatError("Could not find any recognizable digits.");
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::string CryptoUtil::BytesToHexString(const Bytes& data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// The 16 digest bytes split into 8 and 8, and each half becomes 16 hex characters. Those
// characters themselves are the bytes used, so the key selects AES-128 and the vector fills one
// block.
CryptoUtil::FilterKey CryptoUtil::CdnFilterKey() {
    Bytes digest = MD5Hash(toBytes(SecretKey));
    Bytes first(digest.begin(), digest.begin() + 8);
    Bytes last(digest.begin() + 8, digest.end());
    return {toBytes(BytesToHexString(first)), toBytes(BytesToHexString(last))};
}

QELT_REFLECT(CryptoUtil) {
    cls.staticField("SecretKey", &CryptoUtil::SecretKey);
    cls.staticMethod("AESEncrypte", &CryptoUtil::AESEncrypte);
    cls.staticMethod("AESDecrypte", &CryptoUtil::AESDecrypte);
    cls.staticMethod("MD5Hash", &CryptoUtil::MD5Hash);
    cls.staticMethod("MD5Str", [](const std::string& str) { return CryptoUtil::MD5Str(str); });
    cls.staticMethod("HexStringToBytes",
                     [](const std::string& hexString) { return CryptoUtil::HexStringToBytes(hexString); });
    cls.staticMethod("BytesToHexString", &CryptoUtil::BytesToHexString);
    cls.staticMethod("Test", &CryptoUtil::Test);
}

}  // namespace qelt
