#pragma once

#include "src/luahost/LuaBehaviour.h"

namespace qelt {

// Leaves swaying in the wind; the script table "WindLeafMgr" does the work.
class WindLeaf : public LuaBehaviour {
    QELT_OBJECT(WindLeaf)
};

}  // namespace qelt
