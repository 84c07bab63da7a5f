#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/android/AndroidDeviceProfile.h"

namespace qelt {

// The substitute for the platform SDK's native part behind its Java bridge class ("invoke",
// "isSupport", "setCallbackDefault"). It answers "getPlatformInfo" and "getDeviceInfo" with the
// profile's records, prints "toast" on the console, acknowledges the cut-out, release, login-log and
// telemetry calls, and delivers each answer to a request that carries an "_id_" a frame later, as a
// message to the registered callback object and method.
class NativeSdkBridge {
public:
    explicit NativeSdkBridge(AndroidDeviceProfile profile);

    // The Java static methods.
    // The synchronous answer: the record JSON for the two record calls, none otherwise.
    std::optional<std::string> invoke(const std::string& apiName, const std::string& json);
    bool isSupport(const std::string& apiName) const;
    bool setCallbackDefault(const std::string& callbackFuncName, const std::string& callbackObjectName);

    // Sends an answer text as the SDK would: to the registered receiver, at the next frame.
    // False when no receiver has been registered or no engine runs.
    bool deliver(const std::string& answerJson) const;

    const AndroidDeviceProfile& profile() const noexcept { return profile_; }
    // Every request so far: (API name, parameter JSON).
    const std::vector<std::pair<std::string, std::string>>& requests() const noexcept { return requests_; }
    const std::string& callbackObject() const noexcept { return callbackObject_; }
    const std::string& callbackFunc() const noexcept { return callbackFunc_; }

private:
    AndroidDeviceProfile profile_;
    std::vector<std::pair<std::string, std::string>> requests_;
    std::string callbackFunc_;
    std::string callbackObject_;
};

}  // namespace qelt
