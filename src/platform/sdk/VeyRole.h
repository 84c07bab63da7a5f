#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// A game role as the platform SDK's login logs take it.
// Its fields are members of the JSON object under their own names.
class VeyRole : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<VeyRole> FromJson(const std::string& text);

    std::string roleId() const { return getString("roleId"); }
    void roleId(const std::string& value) { putText("roleId", value); }
    std::string roleName() const { return getString("roleName"); }
    void roleName(const std::string& value) { putText("roleName", value); }
    std::string roleLevel() const { return getString("roleLevel"); }
    void roleLevel(const std::string& value) { putText("roleLevel", value); }
    std::string serverId() const { return getString("serverId"); }
    void serverId(const std::string& value) { putText("serverId", value); }
    std::string serverName() const { return getString("serverName"); }
    void serverName(const std::string& value) { putText("serverName", value); }
};

}  // namespace qelt
