/*
 * Builds account records from JSON text and publishes them to scripts on top of VeyParam.
 */
#include "src/platform/sdk/VeyUser.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<VeyUser> VeyUser::FromJson(const std::string& text) {
    auto record = std::make_shared<VeyUser>();
    // The outcome of the parse is ignored: the caller gets a record in any case and can use
    // IsAvail to see whether it holds an id.
    record->fromJson(text);
    return record;
}

QELT_REFLECT(VeyUser) {
    cls.name("VeyUser", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &VeyUser::FromJson);
    cls.keyedProperty("uid", &VeyUser::getString, &VeyUser::putText);
    cls.keyedProperty("name", &VeyUser::getString, &VeyUser::putText);
    cls.method("IsAvail", &VeyUser::IsAvail);
}

}  // namespace qelt
