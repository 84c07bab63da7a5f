/*
 * Gives scripts colour operations that write into a colour they already own. LerpNoGc and
 * LinearNoGc also return that colour by leaving it on top of the stack, and the same functions are
 * registered for Color and for ColorUtil.
 */
#include "src/scriptlib/ColorUtil.h"

#include "engine/core/reflect/Registry.h"
#include "engine/math/Color.h"
#include "lua/RawMethods.h"
#include "src/scriptlib/NoGcCall.h"

namespace qelt {

int ColorUtil::LerpNoGc(lua_State* L) {
    const Color& a = NoGcCall::value<Color>(L, 1);
    const Color& b = NoGcCall::value<Color>(L, 2);
    const float t = NoGcCall::number(L, 3);
    // The blend is computed in full before it is stored, so the target may be one of the two
    // inputs.
    NoGcCall::value<Color>(L, 4) = Color::lerp(a, b, t);
    lua_settop(L, 4);
    return 1;
}

int ColorUtil::LinearNoGc(lua_State* L) {
    const Color& c = NoGcCall::value<Color>(L, 1);
    NoGcCall::value<Color>(L, 2) = c.linear();
    lua_settop(L, 2);
    return 1;
}

int ColorUtil::Set(lua_State* L) {
    Color& c = NoGcCall::value<Color>(L, 1);
    c = Color(NoGcCall::number(L, 2), NoGcCall::number(L, 3), NoGcCall::number(L, 4), NoGcCall::number(L, 5));
    return 0;
}

QELT_REFLECT(ColorUtil) {
    static const std::pair<const char*, lua_CFunction> functions[] = {
        {"LerpNoGc", &NoGcCall::guarded<&ColorUtil::LerpNoGc>},
        {"LinearNoGc", &NoGcCall::guarded<&ColorUtil::LinearNoGc>},
        {"Set", &NoGcCall::guarded<&ColorUtil::Set>},
    };
    for (const auto& [name, function] : functions) {
        lua::RawMethods::add<Color>(name, function);
        lua::RawMethods::addStatic<ColorUtil>(name, function);
    }
}

}  // namespace qelt
