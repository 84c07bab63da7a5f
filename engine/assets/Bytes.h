#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

// A byte array as the engine passes it around (request bodies, bundle entries, file contents).
using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline std::string toText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace qelt
