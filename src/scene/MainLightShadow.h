#pragma once

#include <cstdint>

#include "src/luahost/LuaBehaviour.h"

namespace qelt {

// Marks the light that casts the main shadow, numbered for the scripts.
class MainLightShadow : public LuaBehaviour {
    QELT_OBJECT(MainLightShadow)
public:
    MainLightShadow() = default;
    std::int32_t idx = 0;
};

}  // namespace qelt
