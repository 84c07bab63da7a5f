/*
 * Passes each answer message on to VeySDKApi unchanged; the reflected method name must stay equal
 * to MethodName, since messages are delivered by name.
 */
#include "src/platform/sdk/VeyCallbackHolder.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeySDKApi.h"

namespace qelt {

void VeyCallbackHolder::OnCallbackVey(const std::string& jsonStr) {
    VeySDKApi::onCallbackDefault(jsonStr);
}

QELT_REFLECT(VeyCallbackHolder) {
    cls.name("VeyCallbackHolder", "VeySDK");
    cls.base<Behaviour>();
    cls.method("OnCallbackVey", &VeyCallbackHolder::OnCallbackVey);
}

}  // namespace qelt
