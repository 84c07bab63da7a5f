#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// An account as the platform SDK reports it.
// Its fields are members of the JSON object under their own names.
class VeyUser : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<VeyUser> FromJson(const std::string& text);

    std::string uid() const { return getString("uid"); }
    void uid(const std::string& value) { putText("uid", value); }
    std::string name() const { return getString("name"); }
    void name(const std::string& value) { putText("name", value); }

    // True when the account has an id.
    bool IsAvail() const { return !uid().empty(); }
};

}  // namespace qelt
