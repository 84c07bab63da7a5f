#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/platform/sdk/DeviceInfo.h"
#include "src/platform/sdk/PlatformInfo.h"
#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// Typed conveniences over the platform SDK.
class PlatformUtil {
public:
    // The records the SDK answers "getPlatformInfo" and "getDeviceInfo" with; an empty record (and an
    // error line) when the SDK gives no answer or one that is not a JSON object.
    static std::shared_ptr<PlatformInfo> GetPlatformInfo();
    static std::shared_ptr<DeviceInfo> GetDeviceInfo();
    static std::shared_ptr<VeyParam> GetVeyParam(const std::string& dataStr);
    static void SetParam(const std::shared_ptr<VeyParam>& data, const std::string& key,
                         const std::string& value);
    // A JSON array of texts as a list (other entries in their JSON form; not an array: empty).
    static std::vector<std::string> VeyParseList(const std::string& jsonArrStr);
};

}  // namespace qelt
