#pragma once

#include <lua.h>

namespace qelt {

// Colour operations that fill a colour the script owns; raw Lua functions offered as methods of
// a Color and in the ColorUtil table.
class ColorUtil {
public:
    // (a, b, t, colour): a + (b - a) * t per channel, t clamped to 0..1.
    static int LerpNoGc(lua_State* L);
    // (colour, colour to fill): gamma to linear space, alpha unchanged.
    static int LinearNoGc(lua_State* L);
    // (colour to fill, r, g, b, a): writes in place and returns nothing.
    static int Set(lua_State* L);
};

}  // namespace qelt
