/*
 * Answers ray and segment queries against the engine's current physics world, for C++ callers and
 * for Lua. The typed overloads end in a PhysicsWorld call, and those that take a Ray unpack it and
 * forward to the form with origin and direction. The Lua functions read their arguments by stack
 * position, choose the hit form or the plain one from the kind of value they find, and then call
 * the same overloads. A hit record passed by a script is filled in place and becomes the result of
 * the call.
 */
#include "src/scriptlib/PhysicsRayExtend.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>

#include "engine/core/reflect/Registry.h"
#include "lua/RawMethods.h"
#include "lua/Stack.h"

namespace qelt {

namespace {
PhysicsWorld& world() {
    return PhysicsWorld::current();
}
}  // namespace

bool PhysicsRayExtend::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                               std::int32_t layerMask, Triggers triggers) {
    // The world's query needs a record to write into; this form reports only whether something was
    // hit, so the local record is dropped.
    RaycastHit unused;
    return world().raycast(origin, direction, unused, maxDistance, layerMask, triggers);
}

bool PhysicsRayExtend::Raycast(const Ray& ray, float maxDistance, std::int32_t layerMask, Triggers triggers) {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

RaycastHit& PhysicsRayExtend::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hitInfo,
                                      float maxDistance, std::int32_t layerMask, Triggers triggers) {
    // The query's yes or no is dropped here, so a caller of this form has to tell a miss from the
    // contents of the record.
    world().raycast(origin, direction, hitInfo, maxDistance, layerMask, triggers);
    return hitInfo;
}

RaycastHit& PhysicsRayExtend::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance,
                                      std::int32_t layerMask, Triggers triggers) {
    return Raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> PhysicsRayExtend::RaycastAll(const Vector3& origin, const Vector3& direction,
                                                     float maxDistance, std::int32_t layerMask,
                                                     Triggers triggers) {
    return world().raycastAll(origin, direction, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> PhysicsRayExtend::RaycastAll(const Ray& ray, float maxDistance,
                                                     std::int32_t layerMask, Triggers triggers) {
    return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

int PhysicsRayExtend::RaycastNonAlloc(const Vector3& origin, const Vector3& direction,
                                      std::vector<RaycastHit>& hits, float maxDistance,
                                      std::int32_t layerMask, Triggers triggers) {
    return world().raycastNonAlloc(origin, direction, hits, maxDistance, layerMask, triggers);
}

bool PhysicsRayExtend::Linecast(const Vector3& start, const Vector3& end, std::int32_t layerMask,
                                Triggers triggers) {
    RaycastHit unused;
    return world().linecast(start, end, unused, layerMask, triggers);
}

RaycastHit& PhysicsRayExtend::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hitInfo,
                                       std::int32_t layerMask, Triggers triggers) {
    world().linecast(start, end, hitInfo, layerMask, triggers);
    return hitInfo;
}

namespace {

// The optional trailing arguments of every family, read by position; nil or absent takes the
// world's default, as the shorter overloads do.
float optDistance(lua_State* L, int index) {
    return lua_isnoneornil(L, index) ? PhysicsRayExtend::kInfinity
                                     : static_cast<float>(luaL_checknumber(L, index));
}

std::int32_t optMask(lua_State* L, int index) {
    // For a mask of 0xFFFFFFFF the unsigned step holds 4294967295 and the signed one turns the
    // same 32 bits into -1, so it selects the same layers as a script that writes -1.
    if (lua_isnoneornil(L, index)) return PhysicsRayExtend::kDefaultLayers;
    // Masks written as unsigned 32-bit numbers (0xFFFFFFFF) keep their bits.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(luaL_checkinteger(L, index)));
}

// The trigger choice as its registered enum reads it: a value of QueryTriggerInteraction or the
// name of one ("Collide"); anything else is an argument error.
QueryTriggerInteraction optTriggers(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return QueryTriggerInteraction::UseGlobal;
    const TypeInfo* type = typeOf<QueryTriggerInteraction>();
    QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal;
    // The fit test comes first and cuts the expression short, so readSlot is not tried on a value
    // that cannot become this enum.
    bool known = lua::fitScore(L, index, ParamInfo{type}) > 0 && lua::readSlot(L, index, type, &q);
    // A number may convert and still name no entry of the enum; the lookup turns such a value into
    // an argument error before it reaches the world.
    if (known && type->enumInfo) known = type->enumInfo->find(static_cast<std::int64_t>(q)) != nullptr;
    if (!known) luaL_argerror(L, index, "QueryTriggerInteraction expected");
    return q;
}

// The ray as a record at 1, or as origin and direction at 1 and 2; returns the next position.
int readRay(lua_State* L, Vector3& origin, Vector3& direction) {
    if (const Ray* ray = lua::toValue<Ray>(L, 1)) {
        origin = ray->origin;
        direction = ray->direction;
        return 2;
    }
    origin = *lua::checkValue<Vector3>(L, 1);
    direction = *lua::checkValue<Vector3>(L, 2);
    return 3;
}

// The overloads are told apart by the kinds on the stack, so a per-frame query pays for no
// overload search: a ray record or two vectors, then a hit record for the hit forms.
int raycastFunction(lua_State* L) {
    Vector3 origin, direction;
    int at = readRay(L, origin, direction);
    // The kind of value after the ray decides the form. With two vectors and a record, at is 3 and
    // distance, mask and triggers are read from 4, 5 and 6; with a Ray and no record, at is 2 and
    // they are read from 2, 3 and 4.
    if (RaycastHit* hit = lua::toValue<RaycastHit>(L, at)) {
        PhysicsRayExtend::Raycast(origin, direction, *hit, optDistance(L, at + 1), optMask(L, at + 2),
                                  optTriggers(L, at + 3));
        // Pushes the script's own value again instead of a new one, so the returned record and the
        // passed one are the same object.
        lua_pushvalue(L, at);
        return 1;
    }
    lua_pushboolean(L, PhysicsRayExtend::Raycast(origin, direction, optDistance(L, at), optMask(L, at + 1),
                                                 optTriggers(L, at + 2)));
    return 1;
}

int raycastAllFunction(lua_State* L) {
    Vector3 origin, direction;
    int at = readRay(L, origin, direction);
    std::vector<RaycastHit> hits = PhysicsRayExtend::RaycastAll(origin, direction, optDistance(L, at),
                                                                optMask(L, at + 1), optTriggers(L, at + 2));
    lua::pushSlot(L, typeOf<std::vector<RaycastHit>>(), &hits);
    return 1;
}

int linecastFunction(lua_State* L) {
    const Vector3 start = *lua::checkValue<Vector3>(L, 1);
    const Vector3 end = *lua::checkValue<Vector3>(L, 2);
    // A segment carries its own length, so there is no distance argument and the mask comes next:
    // mask and triggers sit at 4 and 5 behind a record, or at 3 and 4 without one.
    if (RaycastHit* hit = lua::toValue<RaycastHit>(L, 3)) {
        PhysicsRayExtend::Linecast(start, end, *hit, optMask(L, 4), optTriggers(L, 5));
        lua_pushvalue(L, 3);
        return 1;
    }
    lua_pushboolean(L, PhysicsRayExtend::Linecast(start, end, optMask(L, 3), optTriggers(L, 4)));
    return 1;
}

}  // namespace

QELT_REFLECT(PhysicsRayExtend) {
    cls.name("PhysicsRayExtend", "Framework.SDK");
    // One raw function stands behind each name and sorts out the overloads itself, so a new
    // overload has to be told apart inside that function. RaycastNonAlloc is not registered here.
    lua::RawMethods::addStatic<PhysicsRayExtend>("Raycast", raycastFunction);
    lua::RawMethods::addStatic<PhysicsRayExtend>("RaycastAll", raycastAllFunction);
    lua::RawMethods::addStatic<PhysicsRayExtend>("Linecast", linecastFunction);
}

}  // namespace qelt
