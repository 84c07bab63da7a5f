/*
 * Owns the one invoker of the process and passes every call on to it. The invoker is built around
 * a new VeySDKClient on first use and lives until Reset, after which the next call builds another.
 * The shorter invoke forms fill the missing parameter object or callback with null, so all of them
 * end in the same three-argument call.
 */
#include "src/platform/sdk/VeySDKApi.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeyInvoker.h"
#include "src/platform/sdk/VeySDKClient.h"

namespace qelt {

namespace {

// A function-local static is constructed on first use, so this works even when called during the
// start-up of other static objects.
std::unique_ptr<VeyInvoker>& theInvoker() {
    static std::unique_ptr<VeyInvoker> invoker;
    return invoker;
}

}  // namespace

// Creation happens here alone, so even isSupport or setCallbackDefault can be the call that
// constructs the client. The reference stays valid only until Reset.
VeyInvoker& VeySDKApi::invoker() {
    std::unique_ptr<VeyInvoker>& invoker = theInvoker();
    if (!invoker) invoker = std::make_unique<VeyInvoker>(std::make_shared<VeySDKClient>());
    return *invoker;
}

bool VeySDKApi::isSupport(const std::string& apiName) {
    return invoker().isSupport(apiName);
}

Value VeySDKApi::invoke(const std::string& apiName) {
    return invoker().invoke(apiName, nullptr, nullptr);
}

Value VeySDKApi::invoke(const std::string& apiName, std::shared_ptr<VeyParam> param) {
    return invoker().invoke(apiName, std::move(param), nullptr);
}

Value VeySDKApi::invoke(const std::string& apiName, VeyBack callback) {
    return invoker().invoke(apiName, nullptr, std::move(callback));
}

Value VeySDKApi::invoke(const std::string& apiName, std::shared_ptr<VeyParam> param, VeyBack callback) {
    return invoker().invoke(apiName, std::move(param), std::move(callback));
}

bool VeySDKApi::setCallbackDefault(const std::string& callback, const std::string& objectName) {
    return invoker().setCallbackDefault(callback, objectName);
}

void VeySDKApi::onCallbackDefault(const std::string& jsonStr) {
    invoker().onCallbackDefault(jsonStr);
}

// Destroys the invoker at once; a reference obtained earlier from invoker() must not be used
// afterwards. Nothing is rebuilt until the next call.
void VeySDKApi::Reset() {
    theInvoker().reset();
}

QELT_REFLECT(VeySDKApi) {
    cls.name("VeySDKApi", "VeySDK");
    cls.staticMethod("isSupport", &VeySDKApi::isSupport);
    // The overloads are wrapped in lambdas because a plain &VeySDKApi::invoke would not say which
    // one is meant. The two forms with two arguments differ only in the type of the second.
    cls.staticMethod("invoke", [](std::string apiName) { return VeySDKApi::invoke(apiName); });
    cls.staticMethod("invoke", [](std::string apiName, std::shared_ptr<VeyParam> param) {
        return VeySDKApi::invoke(apiName, std::move(param));
    });
    cls.staticMethod("invoke", [](std::string apiName, VeyBack callback) {
        return VeySDKApi::invoke(apiName, std::move(callback));
    });
    cls.staticMethod("invoke", [](std::string apiName, std::shared_ptr<VeyParam> param, VeyBack callback) {
        return VeySDKApi::invoke(apiName, std::move(param), std::move(callback));
    });
    cls.staticMethod("setCallbackDefault", &VeySDKApi::setCallbackDefault);
    cls.staticMethod("onCallbackDefault", &VeySDKApi::onCallbackDefault);
    cls.staticProperty("invoker", [] { return &VeySDKApi::invoker(); });
}

}  // namespace qelt
