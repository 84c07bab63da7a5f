#include "src/platform/sdk/PlatformInfo.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<PlatformInfo> PlatformInfo::FromJson(const std::string& text) {
    auto record = std::make_shared<PlatformInfo>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(PlatformInfo) {
    cls.name("PlatformInfo", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &PlatformInfo::FromJson);
    cls.property(
        "veygid", [](const PlatformInfo& r) { return r.veygid(); },
        [](PlatformInfo& r, std::string v) { r.veygid(v); });
    cls.property(
        "veypid", [](const PlatformInfo& r) { return r.veypid(); },
        [](PlatformInfo& r, std::string v) { r.veypid(v); });
    cls.property(
        "veypidraw", [](const PlatformInfo& r) { return r.veypidraw(); },
        [](PlatformInfo& r, std::string v) { r.veypidraw(v); });
    cls.property(
        "veyptag", [](const PlatformInfo& r) { return r.veyptag(); },
        [](PlatformInfo& r, std::string v) { r.veyptag(v); });
    cls.property(
        "veyptagraw", [](const PlatformInfo& r) { return r.veyptagraw(); },
        [](PlatformInfo& r, std::string v) { r.veyptagraw(v); });
    cls.property(
        "channelVey", [](const PlatformInfo& r) { return r.channelVey(); },
        [](PlatformInfo& r, std::string v) { r.channelVey(v); });
    cls.property(
        "channelSY", [](const PlatformInfo& r) { return r.channelSY(); },
        [](PlatformInfo& r, std::string v) { r.channelSY(v); });
}

}  // namespace qelt
