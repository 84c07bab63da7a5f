/*
 * Logs each Android answer, then forwards it to the bound callback.
 */
#include "src/platform/AndroidActionHandler.h"

#include "engine/core/reflect/Registry.h"
#include "src/diagnostics/Log.h"

namespace qelt {

void AndroidActionHandler::AndroidBackLua(const std::string& param) {
    Log::Debug("AndroidBackLua:" + param);
    // Calling an empty std::function would throw std::bad_function_call, hence the test.
    if (AndroidCallBack) AndroidCallBack(param);
}

QELT_REFLECT(AndroidActionHandler) {
    cls.base<Behaviour>();
    cls.method("AndroidBackLua", &AndroidActionHandler::AndroidBackLua);
}

}  // namespace qelt
