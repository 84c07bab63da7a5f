#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/assets/Bytes.h"

namespace qelt {

// A required argument that is absent or empty; paramName() names it.
class ArgumentMissingError : public std::invalid_argument {
public:
    explicit ArgumentMissingError(std::string paramName)
        : std::invalid_argument("Value cannot be null. (Parameter '" + paramName + "')"),
          paramName_(std::move(paramName)) {}
    const std::string& paramName() const noexcept { return paramName_; }

private:
    std::string paramName_;
};

// Text that is not in the expected form (a hexadecimal pair that is not hexadecimal).
class FormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A cipher operation that failed: a key of a size AES has no variant for, a wrong key or broken padding.
class CryptographicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// AES-CBC with PKCS7 padding and MD5, over OpenSSL.
class CryptoUtil {
public:
    // The text key the CDN filter key is derived from; a deployment setting scripts may replace.
    static std::string SecretKey;

    // Key bytes of 16, 24 or 32 bytes select AES-128, -192 or -256; the vector has 16 bytes.
    static Bytes AESEncrypte(const Bytes& data, const Bytes& Key, const Bytes& IV);
    static Bytes AESDecrypte(const Bytes& data, const Bytes& Key, const Bytes& IV);
    static Bytes MD5Hash(const Bytes& data);
    static std::string MD5Str(std::string_view str);
    static Bytes HexStringToBytes(std::string_view hexString);
    static std::string BytesToHexString(const Bytes& data);
    static void Test() {}

    // Key and vector of the CDN filter text: both halves of MD5(SecretKey) written as lowercase hex.
    struct FilterKey {
        Bytes Key;
        Bytes IV;
    };
    static FilterKey CdnFilterKey();
};

}  // namespace qelt
