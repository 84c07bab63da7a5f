#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// The platform SDK's device record.
// Its fields are members of the JSON object under their own names.
class DeviceInfo : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<DeviceInfo> FromJson(const std::string& text);

    std::string deviceId() const { return getString("deviceId"); }
    void deviceId(const std::string& value) { putText("deviceId", value); }
    std::string deviceName() const { return getString("deviceName"); }
    void deviceName(const std::string& value) { putText("deviceName", value); }
    std::string deviceType() const { return getString("deviceType"); }
    void deviceType(const std::string& value) { putText("deviceType", value); }
    std::string appVersion() const { return getString("appVersion"); }
    void appVersion(const std::string& value) { putText("appVersion", value); }
    std::string sdkVersion() const { return getString("sdkVersion"); }
    void sdkVersion(const std::string& value) { putText("sdkVersion", value); }
    std::string osVersion() const { return getString("osVersion"); }
    void osVersion(const std::string& value) { putText("osVersion", value); }
    std::string networkName() const { return getString("networkName"); }
    void networkName(const std::string& value) { putText("networkName", value); }
    std::string operatorName() const { return getString("operatorName"); }
    void operatorName(const std::string& value) { putText("operatorName", value); }
};

}  // namespace qelt
