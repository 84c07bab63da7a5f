/*
 * Lets scripts read camera matrices and convert points without creating a new Lua object for the
 * result. Each function reads the camera from position 1, writes into a matrix or vector the
 * script passed last, and returns that same object. Two templates carry the shared stack handling,
 * with the Camera method to call as their parameter.
 */
#include "src/scriptlib/CameraUtil.h"

#include "engine/core/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "lua/RawMethods.h"
#include "src/scriptlib/NoGcCall.h"

namespace qelt {

namespace {

template <Matrix4x4 (Camera::*Read)() const>
int readMatrix(lua_State* L) {
    const Camera& camera = NoGcCall::object<Camera>(L, 1);
    NoGcCall::value<Matrix4x4>(L, 2) = (camera.*Read)();
    // Cuts the stack so that the script's own matrix is on top; returning 1 then hands that object
    // back.
    lua_settop(L, 2);
    return 1;
}

template <Vector3 (Camera::*Convert)(const Vector3&) const>
int convertPoint(lua_State* L) {
    const Camera& camera = NoGcCall::object<Camera>(L, 1);
    const Vector3& point = NoGcCall::value<Vector3>(L, 2);
    // The conversion is finished before the result is stored, so one vector may serve as both
    // input and output.
    NoGcCall::value<Vector3>(L, 3) = (camera.*Convert)(point);
    lua_settop(L, 3);
    return 1;
}

}  // namespace

int CameraUtil::GetVPMatrixNoGc(lua_State* L) {
    const Camera& camera = NoGcCall::object<Camera>(L, 1);
    // In Lua only nil and false count as false, so the number 0 selects the texture projection
    // while an absent argument does not.
    const bool intoTexture = lua_toboolean(L, 2) != 0;
    NoGcCall::value<Matrix4x4>(L, 3) = camera.gpuProjectionMatrix(intoTexture) * camera.worldToCameraMatrix();
    lua_settop(L, 3);
    return 1;
}

int CameraUtil::GetViewMatrixNoGc(lua_State* L) {
    return readMatrix<&Camera::worldToCameraMatrix>(L);
}
int CameraUtil::GetProjectionMatrixNoGc(lua_State* L) {
    return readMatrix<&Camera::projectionMatrix>(L);
}
int CameraUtil::WorldToScreenPointNoGc(lua_State* L) {
    return convertPoint<&Camera::worldToScreenPoint>(L);
}
int CameraUtil::WorldToViewportPointNoGc(lua_State* L) {
    return convertPoint<&Camera::worldToViewportPoint>(L);
}
int CameraUtil::ViewportToWorldPointNoGc(lua_State* L) {
    return convertPoint<&Camera::viewportToWorldPoint>(L);
}

QELT_REFLECT(CameraUtil) {
    static const std::pair<const char*, lua_CFunction> functions[] = {
        {"GetVPMatrixNoGc", &NoGcCall::guarded<&CameraUtil::GetVPMatrixNoGc>},
        {"GetViewMatrixNoGc", &NoGcCall::guarded<&CameraUtil::GetViewMatrixNoGc>},
        {"GetProjectionMatrixNoGc", &NoGcCall::guarded<&CameraUtil::GetProjectionMatrixNoGc>},
        {"WorldToScreenPointNoGc", &NoGcCall::guarded<&CameraUtil::WorldToScreenPointNoGc>},
        {"WorldToViewportPointNoGc", &NoGcCall::guarded<&CameraUtil::WorldToViewportPointNoGc>},
        {"ViewportToWorldPointNoGc", &NoGcCall::guarded<&CameraUtil::ViewportToWorldPointNoGc>},
    };
    for (const auto& [name, function] : functions) {
        // A call such as camera:GetViewMatrixNoGc(m) passes the camera first, just as the table
        // form does, so one function serves both.
        lua::RawMethods::add<Camera>(name, function);
        lua::RawMethods::addStatic<CameraUtil>(name, function);
    }
}

}  // namespace qelt
