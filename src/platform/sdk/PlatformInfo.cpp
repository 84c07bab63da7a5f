/*
 * Builds platform records from JSON text and exposes their text members to reflection, with the
 * property name serving as the JSON key.
 */
#include "src/platform/sdk/PlatformInfo.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Returns a record even for text that is not a JSON object; it is then empty, not null.
std::shared_ptr<PlatformInfo> PlatformInfo::FromJson(const std::string& text) {
    auto record = std::make_shared<PlatformInfo>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(PlatformInfo) {
    cls.name("PlatformInfo", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &PlatformInfo::FromJson);
    cls.keyedProperty("veygid", &PlatformInfo::getString, &PlatformInfo::putText);
    cls.keyedProperty("veypid", &PlatformInfo::getString, &PlatformInfo::putText);
    cls.keyedProperty("veypidraw", &PlatformInfo::getString, &PlatformInfo::putText);
    // This key and the three after it have no accessors in the class, so C++ code that needs them
    // must go through the keyed getString and putText.
    cls.keyedProperty("veyptag", &PlatformInfo::getString, &PlatformInfo::putText);
    cls.keyedProperty("veyptagraw", &PlatformInfo::getString, &PlatformInfo::putText);
    cls.keyedProperty("channelVey", &PlatformInfo::getString, &PlatformInfo::putText);
    cls.keyedProperty("channelSY", &PlatformInfo::getString, &PlatformInfo::putText);
}

}  // namespace qelt
