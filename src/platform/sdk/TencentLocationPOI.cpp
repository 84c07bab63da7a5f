#include "src/platform/sdk/TencentLocationPOI.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<TencentLocationPOI> TencentLocationPOI::FromJson(const std::string& text) {
    auto record = std::make_shared<TencentLocationPOI>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(TencentLocationPOI) {
    cls.name("TencentLocationPOI", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &TencentLocationPOI::FromJson);
    cls.property(
        "name", [](const TencentLocationPOI& r) { return r.name(); },
        [](TencentLocationPOI& r, std::string v) { r.name(v); });
    cls.property(
        "address", [](const TencentLocationPOI& r) { return r.address(); },
        [](TencentLocationPOI& r, std::string v) { r.address(v); });
    cls.property(
        "catalog", [](const TencentLocationPOI& r) { return r.catalog(); },
        [](TencentLocationPOI& r, std::string v) { r.catalog(v); });
    cls.property(
        "distance", [](const TencentLocationPOI& r) { return r.distance(); },
        [](TencentLocationPOI& r, std::string v) { r.distance(v); });
    cls.property(
        "latitude", [](const TencentLocationPOI& r) { return r.latitude(); },
        [](TencentLocationPOI& r, std::string v) { r.latitude(v); });
    cls.property(
        "longitude", [](const TencentLocationPOI& r) { return r.longitude(); },
        [](TencentLocationPOI& r, std::string v) { r.longitude(v); });
    cls.property(
        "uid", [](const TencentLocationPOI& r) { return r.uid(); },
        [](TencentLocationPOI& r, std::string v) { r.uid(v); });
    cls.property(
        "direction", [](const TencentLocationPOI& r) { return r.direction(); },
        [](TencentLocationPOI& r, std::string v) { r.direction(v); });
}

}  // namespace qelt
