#pragma once

#include <lua.h>

namespace qelt {

class Component;
class Transform;
struct Vector3;

// Per-axis placement changes of a scene object and placement reads that fill a vector the
// script owns. Scripts call them as methods of a Transform (position 1 is the Transform itself)
// or through the TransformUtil table; all are raw Lua functions that allocate nothing.
class TransformUtil {
public:
    static void SetWorldPositionByLocalPosition(Transform& source, float x, float y, float z);
    // Set* write the axis unless it already approximately equals the value; Move* and Rotate* always add.
    static void SetX(Transform& source, float value);
    static void SetY(Transform& source, float value);
    static void SetZ(Transform& source, float value);
    static void MoveX(Transform& source, float delta);
    static void MoveY(Transform& source, float delta);
    static void MoveZ(Transform& source, float delta);
    static void SetRotation(Transform& source, const Component& component);
    static void SetRotationX(Transform& source, float angle);
    static void SetRotationY(Transform& source, float angle);
    static void SetRotationZ(Transform& source, float angle);
    static void RotateX(Transform& source, float delta);
    static void RotateY(Transform& source, float delta);
    static void RotateZ(Transform& source, float delta);
    static void SetScaleX(Transform& source, float value);
    static void SetScaleY(Transform& source, float value);
    static void SetScaleZ(Transform& source, float value);
    // Takes the child list first, then reparents each child in order, keeping world placement.
    static void MoveChildrenTo(Transform& source, Transform& destination);

    // The raw functions: (source, vector) → the filled vector.
    static int GetPositionNoGc(lua_State* L);
    static int GetLocalPositionNoGc(lua_State* L);
    static int GetEulerAnglesNoGc(lua_State* L);
    static int GetLocalEulerAnglesNoGc(lua_State* L);
    static int GetLocalScaleNoGc(lua_State* L);
};

}  // namespace qelt
