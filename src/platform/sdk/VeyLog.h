/*
 * Declares static calls that each report one login or role event, take their values as text and
 * return nothing, so a caller gets no sign of the outcome.
 */
#pragma once

#include <string>

namespace qelt {

// The SDK's fixed login-log calls.
class VeyLog {
public:
    static void logLoginFinish(const std::string& uid);
    static void logSelectServer(const std::string& roleLevel, const std::string& userName,
                                const std::string& serverId);
    // Takes no level, unlike logEnterGame; the level is sent as "0".
    static void logCreateRole(const std::string& roleId, const std::string& roleName,
                              const std::string& serverId, const std::string& serverName);
    static void logEnterGame(const std::string& roleId, const std::string& roleName,
                             const std::string& roleLevel, const std::string& serverId,
                             const std::string& serverName);
    static void logRoleLevel(const std::string& roleLevel, const std::string& serverId);
};

}  // namespace qelt
