#include "src/platform/sdk/DeviceInfo.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<DeviceInfo> DeviceInfo::FromJson(const std::string& text) {
    auto record = std::make_shared<DeviceInfo>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(DeviceInfo) {
    cls.name("DeviceInfo", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &DeviceInfo::FromJson);
    cls.property(
        "deviceId", [](const DeviceInfo& r) { return r.deviceId(); },
        [](DeviceInfo& r, std::string v) { r.deviceId(v); });
    cls.property(
        "deviceName", [](const DeviceInfo& r) { return r.deviceName(); },
        [](DeviceInfo& r, std::string v) { r.deviceName(v); });
    cls.property(
        "deviceType", [](const DeviceInfo& r) { return r.deviceType(); },
        [](DeviceInfo& r, std::string v) { r.deviceType(v); });
    cls.property(
        "appVersion", [](const DeviceInfo& r) { return r.appVersion(); },
        [](DeviceInfo& r, std::string v) { r.appVersion(v); });
    cls.property(
        "sdkVersion", [](const DeviceInfo& r) { return r.sdkVersion(); },
        [](DeviceInfo& r, std::string v) { r.sdkVersion(v); });
    cls.property(
        "osVersion", [](const DeviceInfo& r) { return r.osVersion(); },
        [](DeviceInfo& r, std::string v) { r.osVersion(v); });
    cls.property(
        "networkName", [](const DeviceInfo& r) { return r.networkName(); },
        [](DeviceInfo& r, std::string v) { r.networkName(v); });
    cls.property(
        "operatorName", [](const DeviceInfo& r) { return r.operatorName(); },
        [](DeviceInfo& r, std::string v) { r.operatorName(v); });
    cls.property(
        "packageName", [](const DeviceInfo& r) { return r.packageName(); },
        [](DeviceInfo& r, std::string v) { r.packageName(v); });
}

}  // namespace qelt
