#pragma once

#include <lua.h>

namespace qelt {

// Camera matrices and point conversions that fill a matrix or vector the script owns. Raw Lua
// functions, offered as methods of a Camera (position 1 is the camera) and in the CameraUtil table.
class CameraUtil {
public:
    // (camera, renderIntoTexture, matrix): the device projection times the world-to-camera matrix.
    static int GetVPMatrixNoGc(lua_State* L);
    // (camera, matrix)
    static int GetViewMatrixNoGc(lua_State* L);
    static int GetProjectionMatrixNoGc(lua_State* L);
    // (camera, point, vector)
    static int WorldToScreenPointNoGc(lua_State* L);
    static int WorldToViewportPointNoGc(lua_State* L);
    static int ViewportToWorldPointNoGc(lua_State* L);
};

}  // namespace qelt
