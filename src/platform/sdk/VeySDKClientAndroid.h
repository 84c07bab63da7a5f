#pragma once

#include <memory>
#include <string>

#include "engine/android/AndroidJavaClass.h"
#include "engine/core/reflect/Value.h"

namespace qelt {

// The Android client of the platform SDK: the static methods of the SDK's Java bridge class.
// Failures never escape: they are written to the error console and give none or false.
class VeySDKClientAndroid {
public:
    // Fixed by the native SDK.
    static constexpr const char* BridgeClassName = "com.vey.sdk.VeySDKBridge";

    VeySDKClientAndroid();
    virtual ~VeySDKClientAndroid() = default;

    // The SDK's synchronous answer text, or none.
    virtual Value invoke(const std::string& apiName, const std::string& json);
    virtual bool isSupport(const std::string& apiName);
    virtual bool setCallbackDefault(const std::string& callbackFuncName,
                                    const std::string& callbackObjectName);

private:
    // Looked up for every call, so that a native side that comes up (or is replaced) later is found.
    static bool findBridge(const std::string& apiName, AndroidJavaClass& bridge);
};

}  // namespace qelt
