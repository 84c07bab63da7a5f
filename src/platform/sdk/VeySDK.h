#pragma once

#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/reflect/Value.h"
#include "src/platform/sdk/VeyBack.h"
#include "src/platform/sdk/VeyParam.h"

namespace qelt {

class VeyCallbackHolder;

// The scripts' entry to the platform SDK. Its first use creates the callback holder and registers it
// with the native SDK, so that answers can reach callbacks from then on.
class VeySDK {
public:
    static inline bool hasInit = false;

    static Value invoke(const std::string& apiName, std::shared_ptr<VeyParam> param, VeyBack callback);
    static bool isSupport(const std::string& apiName);

    // The holder's scene object name: "VeyBackObj:" and the client type's full name.
    static std::string HolderObjectName();
    static VeyCallbackHolder* Holder();

    // Forgets the holder and the first use, as at process start.
    static void ResetState();

private:
    static void ensureInit();
};

}  // namespace qelt
