/*
 * Keeps both calls registered for scripts with empty bodies, so that calling them has no effect.
 */
#include "src/platform/IOSFunc.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void IOSFunc::Call(const std::string&, const std::vector<std::string>&) {}

void IOSFunc::iOSLog(const std::string&) {}

QELT_REFLECT(IOSFunc) {
    cls.staticMethod("Call", &IOSFunc::Call);
    cls.staticMethod("iOSLog", &IOSFunc::iOSLog);
}

}  // namespace qelt
