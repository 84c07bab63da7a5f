#pragma once

#include "src/platform/sdk/VeySDKClientAndroid.h"

namespace qelt {

// The SDK client of this build, which is the Android one.
class VeySDKClient : public VeySDKClientAndroid {
public:
    // The client type's full name, which names the callback holder's scene object.
    static constexpr const char* FullName = "VeySDK.VeySDKClient";
    static constexpr const char* VERSION = "3.1.7.5";
};

}  // namespace qelt
