#pragma once

#include <cstdint>

namespace qelt {

// One cell of a roguelike map and the ids held by its four layers.
struct EventData {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t layout3 = 0;
    std::int32_t layout4 = 0;
    std::int32_t layout5 = 0;
    std::int32_t layout6 = 0;
};

}  // namespace qelt
