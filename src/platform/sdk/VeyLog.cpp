/*
 * Reports login and role events to the SDK, each as one named call without a callback. Events
 * about a whole role fill a VeyRole record through the helper below; the others put just the
 * fields they need into a plain VeyParam. Values are passed as text exactly as given, with no
 * check here for empty ones, and the SDK's synchronous answer is ignored.
 */
#include "src/platform/sdk/VeyLog.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeyRole.h"
#include "src/platform/sdk/VeySDK.h"

namespace qelt {

namespace {

// Shared by the create and enter events so that both send the same set of fields. The arguments
// are all strings, so the compiler will not notice two that are swapped; the order is id, name,
// level, then server id and name.
std::shared_ptr<VeyRole> role(const std::string& roleId, const std::string& roleName,
                              const std::string& roleLevel, const std::string& serverId,
                              const std::string& serverName) {
    auto record = std::make_shared<VeyRole>();
    record->roleId(roleId);
    record->roleName(roleName);
    record->roleLevel(roleLevel);
    record->serverId(serverId);
    record->serverName(serverName);
    return record;
}

}  // namespace

void VeyLog::logLoginFinish(const std::string& uid) {
    auto param = std::make_shared<VeyParam>();
    param->putText("uid", uid);
    VeySDK::invoke("logLoginFinish", param, nullptr);
}

void VeyLog::logSelectServer(const std::string& roleLevel, const std::string& userName,
                             const std::string& serverId) {
    auto param = std::make_shared<VeyParam>();
    param->putText("roleLevel", roleLevel);
    // The user name is sent under the key "name", unlike the other two fields, whose keys equal
    // their parameter names.
    param->putText("name", userName);
    param->putText("serverId", serverId);
    VeySDK::invoke("logSelectServer", param, nullptr);
}

void VeyLog::logCreateRole(const std::string& roleId, const std::string& roleName,
                           const std::string& serverId, const std::string& serverName) {
    // The caller gives no level for a new role, so the text "0" is sent in its place.
    VeySDK::invoke("logCreateRole", role(roleId, roleName, "0", serverId, serverName), nullptr);
}

void VeyLog::logEnterGame(const std::string& roleId, const std::string& roleName,
                          const std::string& roleLevel, const std::string& serverId,
                          const std::string& serverName) {
    VeySDK::invoke("logEnterGame", role(roleId, roleName, roleLevel, serverId, serverName), nullptr);
}

// Only the level and the server go out; the role itself is not identified in this call's
// parameters.
void VeyLog::logRoleLevel(const std::string& roleLevel, const std::string& serverId) {
    auto param = std::make_shared<VeyParam>();
    param->putText("roleLevel", roleLevel);
    param->putText("serverId", serverId);
    VeySDK::invoke("logRoleLevel", param, nullptr);
}

QELT_REFLECT(VeyLog) {
    cls.name("VeyLog", "Framework.SDK");
    // The reflected names repeat the API names passed to invoke, but the two are separate strings,
    // so renaming one leaves the other as it was.
    cls.staticMethod("logLoginFinish", &VeyLog::logLoginFinish);
    cls.staticMethod("logSelectServer", &VeyLog::logSelectServer);
    cls.staticMethod("logCreateRole", &VeyLog::logCreateRole);
    cls.staticMethod("logEnterGame", &VeyLog::logEnterGame);
    cls.staticMethod("logRoleLevel", &VeyLog::logRoleLevel);
}

}  // namespace qelt
