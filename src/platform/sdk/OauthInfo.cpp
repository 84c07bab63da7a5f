/*
 * Reads an OAuth answer from JSON and gives its nested account out as a VeyUser. The account is
 * kept as JSON inside the record, so it is converted on the way in and on the way out.
 */
#include "src/platform/sdk/OauthInfo.h"

#include <nlohmann/json.hpp>

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<OauthInfo> OauthInfo::FromJson(const std::string& text) {
    auto record = std::make_shared<OauthInfo>();
    record->fromJson(text);
    return record;
}

// Parses a new user on each call, so a change to the returned object reaches the record only when
// it is passed back to the setter.
std::shared_ptr<VeyUser> OauthInfo::content() const {
    std::string object = getObjectJson("content");
    if (object.empty()) return nullptr;
    auto user = std::make_shared<VeyUser>();
    user->fromJson(object);
    return user;
}

// Null removes the member instead of storing a JSON null, so the getter then returns null too.
void OauthInfo::content(const std::shared_ptr<VeyUser>& user) {
    if (user)
        putJson("content", user->json());
    else
        remove("content");
}

// The code is checked first, so the account is parsed only for code 1. Code 1 without an account
// still gives false.
bool OauthInfo::isOauthSucc() const {
    if (code() != 1) return false;
    std::shared_ptr<VeyUser> user = content();
    return user && user->IsAvail();
}

QELT_REFLECT(OauthInfo) {
    cls.name("OauthInfo", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &OauthInfo::FromJson);
    cls.keyedProperty("msg", &OauthInfo::getString, &OauthInfo::putText);
    // code and content are overloaded as getter and setter, so the lambdas pick the overload by
    // its arguments.
    cls.property(
        "code", [](const OauthInfo& r) { return r.code(); }, [](OauthInfo& r, int v) { r.code(v); });
    cls.property(
        "content", [](const OauthInfo& r) { return r.content(); },
        [](OauthInfo& r, std::shared_ptr<VeyUser> v) { r.content(v); });
    cls.method("isOauthSucc", &OauthInfo::isOauthSucc);
}

}  // namespace qelt
