/*
 * Translates result codes to their raw form and tests a channel id against the one the SDK
 * reports. The first test asks the SDK; later ones use the id kept from that answer until
 * ResetCache drops it.
 */
#include "src/platform/sdk/SpecialApiUtil.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/PlatformInfo.h"
#include "src/platform/sdk/VeySDK.h"

namespace qelt {

int SpecialApiUtil::GetRawSpecialCode(int code) {
    switch (code) {
        case -2:
            return 2;
        case -1:
            return 1;
        case 0:
        case 1:
            return 0;
        default:
            return code;
    }
}

bool SpecialApiUtil::IsVeyPidRaw(const std::string& veypid) {
    // An unset optional means the SDK has not been asked yet, so the call runs once between
    // resets.
    if (!veypidraw_) {
        Value answer = VeySDK::invoke("getPlatformInfo", nullptr, nullptr);
        PlatformInfo info;
        if (answer.isText()) info.fromJson(answer.asText());
        veypidraw_ = info.veypidraw();
    }
    return veypid == *veypidraw_;
}

void SpecialApiUtil::ResetCache() {
    veypidraw_.reset();
}

QELT_REFLECT(SpecialApiUtil) {
    cls.name("SpecialApiUtil", "Framework.SDK");
    cls.staticMethod("GetRawSpecialCode", &SpecialApiUtil::GetRawSpecialCode);
    cls.staticMethod("IsVeyPidRaw", &SpecialApiUtil::IsVeyPidRaw);
}

}  // namespace qelt
