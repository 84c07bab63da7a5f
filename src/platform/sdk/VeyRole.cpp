/*
 * Builds role records from JSON text and publishes them to scripts as a kind of VeyParam, so a
 * role can be passed wherever a parameter object is taken.
 */
#include "src/platform/sdk/VeyRole.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<VeyRole> VeyRole::FromJson(const std::string& text) {
    auto record = std::make_shared<VeyRole>();
    // The parse result is dropped, so callers get a record, never null, and cannot tell bad text
    // from an empty object here.
    record->fromJson(text);
    return record;
}

QELT_REFLECT(VeyRole) {
    cls.name("VeyRole", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &VeyRole::FromJson);
    cls.keyedProperty("roleId", &VeyRole::getString, &VeyRole::putText);
    cls.keyedProperty("roleName", &VeyRole::getString, &VeyRole::putText);
    cls.keyedProperty("roleLevel", &VeyRole::getString, &VeyRole::putText);
    cls.keyedProperty("serverId", &VeyRole::getString, &VeyRole::putText);
    cls.keyedProperty("serverName", &VeyRole::getString, &VeyRole::putText);
}

}  // namespace qelt
