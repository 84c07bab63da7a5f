#include "src/platform/sdk/VeyRole.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<VeyRole> VeyRole::FromJson(const std::string& text) {
    auto record = std::make_shared<VeyRole>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(VeyRole) {
    cls.name("VeyRole", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &VeyRole::FromJson);
    cls.property(
        "roleId", [](const VeyRole& r) { return r.roleId(); },
        [](VeyRole& r, std::string v) { r.roleId(v); });
    cls.property(
        "roleName", [](const VeyRole& r) { return r.roleName(); },
        [](VeyRole& r, std::string v) { r.roleName(v); });
    cls.property(
        "roleLevel", [](const VeyRole& r) { return r.roleLevel(); },
        [](VeyRole& r, std::string v) { r.roleLevel(v); });
    cls.property(
        "serverId", [](const VeyRole& r) { return r.serverId(); },
        [](VeyRole& r, std::string v) { r.serverId(v); });
    cls.property(
        "serverName", [](const VeyRole& r) { return r.serverName(); },
        [](VeyRole& r, std::string v) { r.serverName(v); });
}

}  // namespace qelt
