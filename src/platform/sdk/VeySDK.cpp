/*
 * Forwards SDK calls to VeySDKApi after making sure the callback holder exists. The first call
 * that finds an engine creates the holder's scene object and registers its name and method as the
 * default callback; later calls skip this through hasInit. The holder reference and hasInit are
 * the shared state, and ResetState clears them together.
 */
#include "src/platform/sdk/VeySDK.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeyCallbackHolder.h"
#include "src/platform/sdk/VeySDKApi.h"
#include "src/platform/sdk/VeySDKClient.h"
#include "src/platform/sdk/VeyUtil.h"

namespace qelt {

namespace {

Ref<VeyCallbackHolder>& holder() {
    static Ref<VeyCallbackHolder> ref;
    return ref;
}

}  // namespace

std::string VeySDK::HolderObjectName() {
    return std::string(VeyCallbackHolder::ObjectNamePrefix) + VeySDKClient::FullName;
}

VeyCallbackHolder* VeySDK::Holder() {
    return holder().get();
}

void VeySDK::ensureInit() {
    if (hasInit) return;
    // Checked apart from hasInit, which scripts can reach as a static field: clearing the flag
    // alone then does not add a second holder.
    if (!holder()) {
        if (!Engine::currentOrNull()) {
            VeyUtil::LogError("no engine runs: the callback holder cannot be created yet");
            // hasInit stays false here, so the next call tries again once an engine runs. The call
            // that led here still goes on to VeySDKApi.
            return;
        }
        GameObject* object = GameObject::create(HolderObjectName());
        // Keeps the object through scene changes, as the SDK finds it by name for later answers.
        object->dontDestroyOnLoad();
        holder() = Ref<VeyCallbackHolder>(object->addComponent<VeyCallbackHolder>());
        VeySDKApi::setCallbackDefault(VeyCallbackHolder::MethodName, object->name());
    }
    hasInit = true;
}

Value VeySDK::invoke(const std::string& apiName, std::shared_ptr<VeyParam> param, VeyBack callback) {
    ensureInit();
    return VeySDKApi::invoke(apiName, std::move(param), std::move(callback));
}

bool VeySDK::isSupport(const std::string& apiName) {
    ensureInit();
    return VeySDKApi::isSupport(apiName);
}

void VeySDK::ResetState() {
    // Left true, this would make ensureInit return before it creates a new holder.
    hasInit = false;
    holder() = Ref<VeyCallbackHolder>();
}

QELT_REFLECT(VeySDK) {
    cls.name("VeySDK", "Framework.SDK");
    cls.staticField("hasInit", &VeySDK::hasInit);
    cls.staticMethod("invoke", [](std::string apiName) { return VeySDK::invoke(apiName, nullptr, nullptr); });
    cls.staticMethod("invoke", [](std::string apiName, std::shared_ptr<VeyParam> param) {
        return VeySDK::invoke(apiName, std::move(param), nullptr);
    });
    cls.staticMethod("invoke", [](std::string apiName, std::shared_ptr<VeyParam> param, VeyBack callback) {
        return VeySDK::invoke(apiName, std::move(param), std::move(callback));
    });
    cls.staticMethod("isSupport", &VeySDK::isSupport);
}

}  // namespace qelt
