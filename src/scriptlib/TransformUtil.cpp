/*
 * Changes single components of a transform's position, angles and scale, and copies whole vectors
 * into ones the script owns. The one-axis helpers read the full vector, alter one component and
 * write it back; those that set an absolute value skip the write when it is already there. Calls
 * from Lua go through small wrappers that read the stack with NoGcCall and run the typed
 * functions. The reflection block at the end publishes the same wrapped functions in two places.
 */
#include "src/scriptlib/TransformUtil.h"

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"
#include "lua/RawMethods.h"
#include "src/scriptlib/NoGcCall.h"

namespace qelt {

namespace {

// Which component of a vector an axis operation touches.
enum Axis { X = 0, Y = 1, Z = 2 };

// Returns a reference into the caller's vector, so the helpers below use it both to read a
// component and to assign it.
float& axisOf(Vector3& v, Axis axis) {
    return axis == X ? v.x : axis == Y ? v.y : v.z;
}

void setLocalAxis(Transform& t, Axis axis, float value) {
    Vector3 p = t.localPosition();
    // Skips the setter when nothing would change. A difference within the tolerance of
    // approximately is dropped too, so the stored value may stay slightly off the requested one.
    if (Mathf::approximately(axisOf(p, axis), value)) return;
    axisOf(p, axis) = value;
    t.setLocalPosition(p);
}

void moveLocalAxis(Transform& t, Axis axis, float delta) {
    Vector3 p = t.localPosition();
    // There is no closeness test here, unlike in setLocalAxis: tiny steps have to be written so
    // that they add up over many calls.
    axisOf(p, axis) += delta;
    t.setLocalPosition(p);
}

void setAngle(Transform& t, Axis axis, float angle) {
    Vector3 e = t.localEulerAngles();
    // The comparison uses the angle as localEulerAngles reports it and does no wrapping, so 270
    // and -90 count as different and the write goes ahead.
    if (Mathf::approximately(axisOf(e, axis), angle)) return;
    axisOf(e, axis) = angle;
    t.setLocalEulerAngles(e);
}

void rotateAngle(Transform& t, Axis axis, float delta) {
    Vector3 e = t.localEulerAngles();
    // The delta is added to the Euler angle itself, and the sum is not wrapped here: 350 plus 20
    // is passed on as 370.
    axisOf(e, axis) += delta;
    t.setLocalEulerAngles(e);
}

void setScaleAxis(Transform& t, Axis axis, float value) {
    Vector3 s = t.localScale();
    if (Mathf::approximately(axisOf(s, axis), value)) return;
    axisOf(s, axis) = value;
    t.setLocalScale(s);
}

}  // namespace

void TransformUtil::SetWorldPositionByLocalPosition(Transform& source, float x, float y, float z) {
    // The point goes through the source's own transformPoint, so the result depends on where the
    // source is now. A second call with the same numbers starts from the position the first one
    // set.
    source.setPosition(source.transformPoint(Vector3(x, y, z)));
}
// The one-axis functions share this signature because axisFunction takes them as template
// arguments; one that differs no longer compiles in the table below.
void TransformUtil::SetX(Transform& source, float value) {
    setLocalAxis(source, X, value);
}
void TransformUtil::SetY(Transform& source, float value) {
    setLocalAxis(source, Y, value);
}
void TransformUtil::SetZ(Transform& source, float value) {
    setLocalAxis(source, Z, value);
}
void TransformUtil::MoveX(Transform& source, float delta) {
    moveLocalAxis(source, X, delta);
}
void TransformUtil::MoveY(Transform& source, float delta) {
    moveLocalAxis(source, Y, delta);
}
void TransformUtil::MoveZ(Transform& source, float delta) {
    moveLocalAxis(source, Z, delta);
}
void TransformUtil::SetRotation(Transform& source, const Component& component) {
    // World rotation is read and world rotation is set, so the two transforms may have different
    // parents.
    source.setRotation(component.transform()->rotation());
}
void TransformUtil::SetRotationX(Transform& source, float angle) {
    setAngle(source, X, angle);
}
void TransformUtil::SetRotationY(Transform& source, float angle) {
    setAngle(source, Y, angle);
}
void TransformUtil::SetRotationZ(Transform& source, float angle) {
    setAngle(source, Z, angle);
}
void TransformUtil::RotateX(Transform& source, float delta) {
    rotateAngle(source, X, delta);
}
void TransformUtil::RotateY(Transform& source, float delta) {
    rotateAngle(source, Y, delta);
}
void TransformUtil::RotateZ(Transform& source, float delta) {
    rotateAngle(source, Z, delta);
}
void TransformUtil::SetScaleX(Transform& source, float value) {
    setScaleAxis(source, X, value);
}
void TransformUtil::SetScaleY(Transform& source, float value) {
    setScaleAxis(source, Y, value);
}
void TransformUtil::SetScaleZ(Transform& source, float value) {
    setScaleAxis(source, Z, value);
}

void TransformUtil::MoveChildrenTo(Transform& source, Transform& destination) {
    // The source's child list shrinks with every move, so it is copied first.
    std::vector<Transform*> children;
    children.reserve(source.childCount());
    for (std::size_t i = 0; i < source.childCount(); ++i) children.push_back(source.getChild(i));
    // Direct children move in index order, and what hangs below them goes along. A source without
    // children leaves both transforms untouched.
    for (Transform* child : children) child->setParent(&destination, true);
}

namespace {

// A lua_CFunction cannot carry data, so the getter is a template argument and each getter gets a
// plain function of its own.
template <Vector3 (Transform::*Read)() const>
int readVector(lua_State* L) {
    Transform& source = NoGcCall::object<Transform>(L, 1);
    NoGcCall::value<Vector3>(L, 2) = (source.*Read)();
    // Drops surplus arguments and leaves the script's vector on top, which makes it the returned
    // value.
    lua_settop(L, 2);
    return 1;
}

template <void (*F)(Transform&, float)>
int axisFunction(lua_State* L) {
    // Both arguments are read before F runs, so a wrong one raises the error while the transform
    // is still unchanged.
    F(NoGcCall::object<Transform>(L, 1), NoGcCall::number(L, 2));
    return 0;
}

int worldByLocalFunction(lua_State* L) {
    TransformUtil::SetWorldPositionByLocalPosition(NoGcCall::object<Transform>(L, 1), NoGcCall::number(L, 2),
                                                   NoGcCall::number(L, 3), NoGcCall::number(L, 4));
    return 0;
}

int setRotationFunction(lua_State* L) {
    // The second argument may be any live component, since only its transform is used.
    TransformUtil::SetRotation(NoGcCall::object<Transform>(L, 1), NoGcCall::object<Component>(L, 2));
    return 0;
}

int moveChildrenFunction(lua_State* L) {
    TransformUtil::MoveChildrenTo(NoGcCall::object<Transform>(L, 1), NoGcCall::object<Transform>(L, 2));
    return 0;
}

}  // namespace

// On a bad argument these getters throw a C++ exception rather than raise a Lua error, so they
// have to be registered through NoGcCall::guarded.
int TransformUtil::GetPositionNoGc(lua_State* L) {
    return readVector<&Transform::position>(L);
}
int TransformUtil::GetLocalPositionNoGc(lua_State* L) {
    return readVector<&Transform::localPosition>(L);
}
int TransformUtil::GetEulerAnglesNoGc(lua_State* L) {
    return readVector<&Transform::eulerAngles>(L);
}
int TransformUtil::GetLocalEulerAnglesNoGc(lua_State* L) {
    return readVector<&Transform::localEulerAngles>(L);
}
int TransformUtil::GetLocalScaleNoGc(lua_State* L) {
    return readVector<&Transform::localScale>(L);
}

QELT_REFLECT(TransformUtil) {
    static const std::pair<const char*, lua_CFunction> functions[] = {
        {"SetWorldPositionByLocalPosition", &NoGcCall::guarded<worldByLocalFunction>},
        {"SetX", &NoGcCall::guarded<axisFunction<&TransformUtil::SetX>>},
        {"SetY", &NoGcCall::guarded<axisFunction<&TransformUtil::SetY>>},
        {"SetZ", &NoGcCall::guarded<axisFunction<&TransformUtil::SetZ>>},
        {"MoveX", &NoGcCall::guarded<axisFunction<&TransformUtil::MoveX>>},
        {"MoveY", &NoGcCall::guarded<axisFunction<&TransformUtil::MoveY>>},
        {"MoveZ", &NoGcCall::guarded<axisFunction<&TransformUtil::MoveZ>>},
        {"SetRotation", &NoGcCall::guarded<setRotationFunction>},
        {"SetRotationX", &NoGcCall::guarded<axisFunction<&TransformUtil::SetRotationX>>},
        {"SetRotationY", &NoGcCall::guarded<axisFunction<&TransformUtil::SetRotationY>>},
        {"SetRotationZ", &NoGcCall::guarded<axisFunction<&TransformUtil::SetRotationZ>>},
        {"RotateX", &NoGcCall::guarded<axisFunction<&TransformUtil::RotateX>>},
        {"RotateY", &NoGcCall::guarded<axisFunction<&TransformUtil::RotateY>>},
        {"RotateZ", &NoGcCall::guarded<axisFunction<&TransformUtil::RotateZ>>},
        {"SetScaleX", &NoGcCall::guarded<axisFunction<&TransformUtil::SetScaleX>>},
        {"SetScaleY", &NoGcCall::guarded<axisFunction<&TransformUtil::SetScaleY>>},
        {"SetScaleZ", &NoGcCall::guarded<axisFunction<&TransformUtil::SetScaleZ>>},
        {"MoveChildrenTo", &NoGcCall::guarded<moveChildrenFunction>},
        {"GetPositionNoGc", &NoGcCall::guarded<&TransformUtil::GetPositionNoGc>},
        {"GetLocalPositionNoGc", &NoGcCall::guarded<&TransformUtil::GetLocalPositionNoGc>},
        {"GetEulerAnglesNoGc", &NoGcCall::guarded<&TransformUtil::GetEulerAnglesNoGc>},
        {"GetLocalEulerAnglesNoGc", &NoGcCall::guarded<&TransformUtil::GetLocalEulerAnglesNoGc>},
        {"GetLocalScaleNoGc", &NoGcCall::guarded<&TransformUtil::GetLocalScaleNoGc>},
    };
    for (const auto& [name, function] : functions) {
        // One function serves both places because the transform is argument 1 either way:
        // transform:SetX(2) and TransformUtil.SetX(transform, 2) put the same values on the stack.
        lua::RawMethods::add<Transform>(name, function);
        lua::RawMethods::addStatic<TransformUtil>(name, function);
    }
}

}  // namespace qelt
