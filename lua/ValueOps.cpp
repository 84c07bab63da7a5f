/*
 * Gives math value types their Lua operators. addValueMetamethods picks C functions by TypeKind
 * and stores them, wrapped in guarded, in a metatable; when Lua calls one, it reads its operands
 * from stack slots 1 and 2 (slot 1 alone for the unary ones), computes in C++ and pushes one
 * result. Operands of the wrong type end in a Lua error, except in comparisons, which give false.
 */
#include "lua/ValueOps.h"

#include <lauxlib.h>

#include <cstring>

#include "lua/Guard.h"
#include "lua/Stack.h"

namespace qelt::lua {

TypeKind mathKindOf(const ClassInfo* cls) {
    // Filled on the first call and then kept, so the class pointers must be final by that time.
    // The match is by address: a class that is not listed gives TypeKind::Other.
    static const std::pair<const ClassInfo*, TypeKind> kinds[] = {
        {typeOf<Vector2>()->cls, TypeKind::Vector2},
        {typeOf<Vector3>()->cls, TypeKind::Vector3},
        {typeOf<Vector4>()->cls, TypeKind::Vector4},
        {typeOf<Color>()->cls, TypeKind::Color},
        {typeOf<Quaternion>()->cls, TypeKind::Quaternion},
        {typeOf<Matrix4x4>()->cls, TypeKind::Matrix4x4},
        {typeOf<Rect>()->cls, TypeKind::Rect},
        {typeOf<Bounds>()->cls, TypeKind::Bounds},
        {typeOf<Plane>()->cls, TypeKind::Plane},
        {typeOf<Ray>()->cls, TypeKind::Ray},
    };
    for (const auto& [c, k] : kinds) {
        if (c == cls) return k;
    }
    return TypeKind::Other;
}

namespace {

template <class T>
T& operand(lua_State* L, int index) {
    T* v = toValue<T>(L, index);
    if (!v) {
        // luaL_error does not return, so the dereference below only sees a non-null pointer.
        luaL_error(L, "%s expected, got %s", std::string(typeOf<T>()->name).c_str(),
                   describeValue(L, index).c_str());
    }
    return *v;
}

// lua_tonumberx also converts numeric strings, so v / "2" divides by 2. The result is narrowed
// from Lua's number type to float.
float number(lua_State* L, int index) {
    int ok = 0;
    lua_Number n = lua_tonumberx(L, index, &ok);
    if (!ok) luaL_error(L, "number expected, got %s", describeValue(L, index).c_str());
    return static_cast<float>(n);
}

template <class T>
int add(lua_State* L) {
    pushValue(L, T(operand<T>(L, 1) + operand<T>(L, 2)));
    return 1;
}

template <class T>
int sub(lua_State* L) {
    pushValue(L, T(operand<T>(L, 1) - operand<T>(L, 2)));
    return 1;
}

template <class T>
int unm(lua_State* L) {
    pushValue(L, T(-operand<T>(L, 1)));
    return 1;
}

// Vector or colour times a number, from either side; Vector2 and Color also times their own kind.
template <class T>
int mulScalar(lua_State* L) {
    // lua_type does not count a numeric string as a number, so "2" is not taken as a scalar here,
    // unlike in divScalar.
    if (lua_type(L, 1) == LUA_TNUMBER) {
        pushValue(L, T(number(L, 1) * operand<T>(L, 2)));
    } else if (lua_type(L, 2) == LUA_TNUMBER) {
        pushValue(L, T(operand<T>(L, 1) * number(L, 2)));
    } else {
        // The product of two T is compiled only for these two types, so the others need no such
        // operator.
        if constexpr (std::is_same_v<T, Vector2> || std::is_same_v<T, Color>) {
            pushValue(L, T(operand<T>(L, 1) * operand<T>(L, 2)));
        } else {
            luaL_error(L, "%s can only be multiplied by a number", std::string(typeOf<T>()->name).c_str());
        }
    }
    return 1;
}

// Only value / number works: 2 / v puts the number in slot 1, where operand<T> raises the error.
template <class T>
int divScalar(lua_State* L) {
    pushValue(L, T(operand<T>(L, 1) / number(L, 2)));
    return 1;
}

// The right operand picks the product. toValue probes for a quaternion first because operand would
// raise an error at once; anything else must be a Vector3, which is also the type the error names.
int quaternionMul(lua_State* L) {
    const Quaternion& q = operand<Quaternion>(L, 1);
    if (Quaternion* r = toValue<Quaternion>(L, 2)) {
        pushValue(L, q * *r);
    } else {
        pushValue(L, q * operand<Vector3>(L, 2));
    }
    return 1;
}

// Chooses as quaternionMul does, with Vector4 as the fallback.
int matrixMul(lua_State* L) {
    const Matrix4x4& m = operand<Matrix4x4>(L, 1);
    if (Matrix4x4* r = toValue<Matrix4x4>(L, 2)) {
        pushValue(L, m * *r);
    } else {
        pushValue(L, m * operand<Vector4>(L, 2));
    }
    return 1;
}

// Uses toValue instead of operand so that comparing with another type yields false, not an error.
template <class T>
int eq(lua_State* L) {
    T* a = toValue<T>(L, 1);
    T* b = toValue<T>(L, 2);
    lua_pushboolean(L, a && b && *a == *b);
    return 1;
}

template <class T>
int toString(lua_State* L) {
    std::string s = operand<T>(L, 1).toString();
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

// `mt` must be an absolute index: with -1, lua_setfield would address the function just pushed
// instead of the metatable. The stack height is unchanged afterwards.
void set(lua_State* L, int mt, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, mt, name);
}

template <class T>
void common(lua_State* L, int mt) {
    set(L, mt, "__eq", guarded<eq<T>>);
    set(L, mt, "__tostring", guarded<toString<T>>);
}

// Leaves out __unm, since Color shares this set and gets no negation.
template <class T>
void vectorLike(lua_State* L, int mt) {
    common<T>(L, mt);
    set(L, mt, "__add", guarded<add<T>>);
    set(L, mt, "__sub", guarded<sub<T>>);
    set(L, mt, "__mul", guarded<mulScalar<T>>);
    set(L, mt, "__div", guarded<divScalar<T>>);
}

}  // namespace

void addValueMetamethods(lua_State* L, TypeKind kind, int mt) {
    switch (kind) {
        case TypeKind::Vector2:
            vectorLike<Vector2>(L, mt);
            set(L, mt, "__unm", guarded<unm<Vector2>>);
            break;
        case TypeKind::Vector3:
            vectorLike<Vector3>(L, mt);
            set(L, mt, "__unm", guarded<unm<Vector3>>);
            break;
        case TypeKind::Vector4:
            vectorLike<Vector4>(L, mt);
            set(L, mt, "__unm", guarded<unm<Vector4>>);
            break;
        case TypeKind::Color:
            vectorLike<Color>(L, mt);
            break;
        case TypeKind::Quaternion:
            common<Quaternion>(L, mt);
            set(L, mt, "__mul", guarded<quaternionMul>);
            break;
        case TypeKind::Matrix4x4:
            common<Matrix4x4>(L, mt);
            set(L, mt, "__mul", guarded<matrixMul>);
            break;
        case TypeKind::Rect:
            common<Rect>(L, mt);
            break;
        case TypeKind::Bounds:
            common<Bounds>(L, mt);
            break;
        // Plane and Ray get a text form only; no __eq is set for them here.
        case TypeKind::Plane:
            set(L, mt, "__tostring", guarded<toString<Plane>>);
            break;
        case TypeKind::Ray:
            set(L, mt, "__tostring", guarded<toString<Ray>>);
            break;
        default:
            break;
    }
}

}  // namespace qelt::lua
