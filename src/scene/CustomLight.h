#pragma once

#include "src/luahost/LuaBehaviour.h"

namespace qelt {

// A light whose handling lies with its script manager.
class CustomLight : public LuaBehaviour {
    QELT_OBJECT(CustomLight)
public:
    CustomLight() = default;
};

}  // namespace qelt
