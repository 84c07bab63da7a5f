#pragma once

#include <memory>
#include <string>

#include "engine/core/reflect/Value.h"
#include "src/platform/sdk/VeyBack.h"
#include "src/platform/sdk/VeyParam.h"

namespace qelt {

class VeyInvoker;

// The platform SDK's calls for this build's client type, all forwarded to its one invoker. Callers
// that must not create the callback holder (the launcher's "adaptCutout" and "release") use it directly.
class VeySDKApi {
public:
    static VeyInvoker& invoker();

    static bool isSupport(const std::string& apiName);
    static Value invoke(const std::string& apiName);
    static Value invoke(const std::string& apiName, std::shared_ptr<VeyParam> param);
    static Value invoke(const std::string& apiName, VeyBack callback);
    static Value invoke(const std::string& apiName, std::shared_ptr<VeyParam> param, VeyBack callback);
    static bool setCallbackDefault(const std::string& callback, const std::string& objectName);
    static void onCallbackDefault(const std::string& jsonStr);

    // A fresh client and no pending callbacks, as at process start.
    static void Reset();
};

}  // namespace qelt
