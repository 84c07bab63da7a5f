/*
 * Carries SDK calls over to static methods of the Java bridge class and turns failures into plain
 * results. Each call first looks the class up through findBridge, then makes the Java call in its
 * own try block, so a missing class and a failing method are logged separately. No bridge is kept
 * between calls, which leaves the client without state.
 */
#include "src/platform/sdk/VeySDKClientAndroid.h"

#include "engine/android/AndroidJavaException.h"
#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeySDKClient.h"
#include "src/platform/sdk/VeyUtil.h"

namespace qelt {

VeySDKClientAndroid::VeySDKClientAndroid() {
    // The bridge found here is thrown away. The lookup only makes a missing class show up in the
    // log at construction, under the name "init"; later calls do their own lookup.
    AndroidJavaClass bridge;
    findBridge("init", bridge);
}

// apiName serves only the log text. On false the error is already logged and bridge must not be
// used, so callers return their empty result without logging again.
bool VeySDKClientAndroid::findBridge(const std::string& apiName, AndroidJavaClass& bridge) {
    try {
        bridge = AndroidJavaClass(BridgeClassName);
        return true;
    } catch (const std::exception& e) {
        VeyUtil::LogError(apiName + " failed: " + e.what());
        return false;
    }
}

Value VeySDKClientAndroid::invoke(const std::string& apiName, const std::string& json) {
    AndroidJavaClass bridge;
    if (!findBridge(apiName, bridge)) return {};
    try {
        JavaValue answer = bridge.callStatic("invoke", {apiName, json});
        // A Java null is a normal outcome, not an error: it gives none without a log line, and is
        // tested before the text is read. An empty string from Java stays a text, distinct from
        // none.
        if (answer.isNull()) return {};
        return answer.asString();
    } catch (const std::exception& e) {
        VeyUtil::LogError(apiName + " failed: " + e.what());
        return {};
    }
}

bool VeySDKClientAndroid::isSupport(const std::string& apiName) {
    AndroidJavaClass bridge;
    if (!findBridge(apiName, bridge)) return false;
    try {
        // asBool is inside the try block too, so an exception from the conversion is also logged
        // and gives false.
        return bridge.callStatic("isSupport", {apiName}).asBool();
    } catch (const std::exception& e) {
        VeyUtil::LogError(apiName + " isSupport failed: " + e.what());
        return false;
    }
}

bool VeySDKClientAndroid::setCallbackDefault(const std::string& callbackFuncName,
                                             const std::string& callbackObjectName) {
    AndroidJavaClass bridge;
    if (!findBridge("setCallbackDefault", bridge)) return false;
    try {
        return bridge.callStatic("setCallbackDefault", {callbackFuncName, callbackObjectName}).asBool();
    } catch (const std::exception& e) {
        VeyUtil::LogError(std::string("setCallbackDefault failed: ") + e.what());
        return false;
    }
}

QELT_REFLECT(VeySDKClientAndroid) {
    cls.name("VeySDKClientAndroid", "VeySDK");
    cls.constant("BridgeClassName", std::string(VeySDKClientAndroid::BridgeClassName));
    cls.method("invoke", &VeySDKClientAndroid::invoke);
    cls.method("isSupport", &VeySDKClientAndroid::isSupport);
    cls.method("setCallbackDefault", &VeySDKClientAndroid::setCallbackDefault);
}

QELT_REFLECT(VeySDKClient) {
    cls.name("VeySDKClient", "VeySDK");
    cls.base<VeySDKClientAndroid>();
    cls.constant("FullName", std::string(VeySDKClient::FullName));
    cls.constant("VERSION", std::string(VeySDKClient::VERSION));
}

}  // namespace qelt
