#pragma once

#include <cstdint>

namespace qelt {

// The plain codes of a dynamic-object grid; codes above 100 are object codes.
enum class DynamicBlockType : std::int32_t {
    white = 0,
    red = 1,
    max = 2,
};

}  // namespace qelt
