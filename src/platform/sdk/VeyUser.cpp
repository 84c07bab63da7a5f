#include "src/platform/sdk/VeyUser.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<VeyUser> VeyUser::FromJson(const std::string& text) {
    auto record = std::make_shared<VeyUser>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(VeyUser) {
    cls.name("VeyUser", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &VeyUser::FromJson);
    cls.property(
        "uid", [](const VeyUser& r) { return r.uid(); }, [](VeyUser& r, std::string v) { r.uid(v); });
    cls.property(
        "name", [](const VeyUser& r) { return r.name(); }, [](VeyUser& r, std::string v) { r.name(v); });
    cls.method("IsAvail", &VeyUser::IsAvail);
}

}  // namespace qelt
