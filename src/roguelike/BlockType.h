#pragma once

#include <cstdint>

namespace qelt {

// The cell codes of a collision-area grid. 7 to 10 are unnamed; corner and max have no drawing.
enum class BlockType : std::int32_t {
    white = 0,
    red = 1,
    blue = 2,
    green = 3,
    grep = 4,
    corner = 5,
    max = 6,
    grass1 = 11,
    grass2 = 12,
    grass3 = 13,
    grass4 = 14,
    grass5 = 15,
    grass6 = 16,
    grass7 = 17,
    grass8 = 18,
    grass9 = 19,
    grass10 = 20,
};

}  // namespace qelt
