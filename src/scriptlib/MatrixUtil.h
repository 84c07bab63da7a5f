#pragma once

#include <lua.h>

namespace qelt {

// Point transformation that fills a vector the script owns; a raw Lua function offered as a
// method of a Matrix4x4 and in the MatrixUtil table.
class MatrixUtil {
public:
    // (matrix, point, vector): the point through the full matrix, divided by the resulting w.
    static int MultiplyPointNoGc(lua_State* L);
};

}  // namespace qelt
