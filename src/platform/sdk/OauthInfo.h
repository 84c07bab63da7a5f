#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyParam.h"
#include "src/platform/sdk/VeyUser.h"

namespace qelt {

// The result of an OAuth login: a code, a message and the account.
// Its fields are members of the JSON object under their own names.
class OauthInfo : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<OauthInfo> FromJson(const std::string& text);

    std::string msg() const { return getString("msg"); }
    void msg(const std::string& value) { putText("msg", value); }

    int code() const { return getInt("code"); }
    void code(int value) { putInt("code", value); }
    // Null when the answer has no account object.
    std::shared_ptr<VeyUser> content() const;
    void content(const std::shared_ptr<VeyUser>& user);
    // A success code with an account that has an id.
    bool isOauthSucc() const;
};

}  // namespace qelt
