/*
 * Runs a point through a 4x4 matrix for Lua and stores the result in a vector the script passes
 * in.
 */
#include "src/scriptlib/MatrixUtil.h"

#include "engine/core/reflect/Registry.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "lua/RawMethods.h"
#include "src/scriptlib/NoGcCall.h"

namespace qelt {

int MatrixUtil::MultiplyPointNoGc(lua_State* L) {
    const Matrix4x4& m = NoGcCall::value<Matrix4x4>(L, 1);
    const Vector3& p = NoGcCall::value<Vector3>(L, 2);
    const Vector4 v = m * Vector4(p.x, p.y, p.z, 1.0f);
    const float w = 1.0f / v.w;
    // Both v and w are complete before this write, so a script may pass one vector as both the
    // point and the result.
    NoGcCall::value<Vector3>(L, 3) = Vector3(v.x * w, v.y * w, v.z * w);
    lua_settop(L, 3);
    return 1;
}

QELT_REFLECT(MatrixUtil) {
    lua::RawMethods::add<Matrix4x4>("MultiplyPointNoGc", &NoGcCall::guarded<&MatrixUtil::MultiplyPointNoGc>);
    lua::RawMethods::addStatic<MatrixUtil>("MultiplyPointNoGc",
                                           &NoGcCall::guarded<&MatrixUtil::MultiplyPointNoGc>);
}

}  // namespace qelt
