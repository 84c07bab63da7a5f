#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// The platform SDK's platform record: the game and channel identity of this installation.
// Its fields are members of the JSON object under their own names.
class PlatformInfo : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<PlatformInfo> FromJson(const std::string& text);

    std::string veygid() const { return getString("veygid"); }
    void veygid(const std::string& value) { putText("veygid", value); }
    std::string veypid() const { return getString("veypid"); }
    void veypid(const std::string& value) { putText("veypid", value); }
    std::string veypidraw() const { return getString("veypidraw"); }
    void veypidraw(const std::string& value) { putText("veypidraw", value); }
};

}  // namespace qelt
