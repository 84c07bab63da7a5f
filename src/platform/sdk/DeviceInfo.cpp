/*
 * Builds device records from JSON text and exposes them to reflection as a VeyParam subclass whose
 * properties are keys of the JSON object.
 */
#include "src/platform/sdk/DeviceInfo.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// The result is never null: the record is made first and filled afterwards, so callers tell bad
// input by its missing fields.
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
    // One getter and setter pair serves all these properties, because the property name is the
    // JSON key; changing the string changes which member is read.
    cls.keyedProperty("deviceId", &DeviceInfo::getString, &DeviceInfo::putText);
    cls.keyedProperty("deviceName", &DeviceInfo::getString, &DeviceInfo::putText);
    cls.keyedProperty("deviceType", &DeviceInfo::getString, &DeviceInfo::putText);
    cls.keyedProperty("appVersion", &DeviceInfo::getString, &DeviceInfo::putText);
    cls.keyedProperty("sdkVersion", &DeviceInfo::getString, &DeviceInfo::putText);
    cls.keyedProperty("osVersion", &DeviceInfo::getString, &DeviceInfo::putText);
    cls.keyedProperty("networkName", &DeviceInfo::getString, &DeviceInfo::putText);
    cls.keyedProperty("operatorName", &DeviceInfo::getString, &DeviceInfo::putText);
    // packageName has no accessor in the class and is reached by its key alone.
    cls.keyedProperty("packageName", &DeviceInfo::getString, &DeviceInfo::putText);
}

}  // namespace qelt
