#include "src/platform/sdk/TencentLocationData.h"

#include <nlohmann/json.hpp>

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<TencentLocationData> TencentLocationData::FromJson(const std::string& text) {
    auto record = std::make_shared<TencentLocationData>();
    record->fromJson(text);
    return record;
}

std::vector<std::shared_ptr<TencentLocationPOI>> TencentLocationData::poiList() const {
    std::vector<std::shared_ptr<TencentLocationPOI>> list;
    auto found = json().find("poiList");
    if (found == json().end() || !found->is_array()) return list;
    for (const Json& item : *found) {
        if (!item.is_object()) continue;
        auto poi = std::make_shared<TencentLocationPOI>();
        poi->json() = item;
        list.push_back(std::move(poi));
    }
    return list;
}

void TencentLocationData::poiList(const std::vector<std::shared_ptr<TencentLocationPOI>>& list) {
    Json array = Json::array();
    for (const auto& poi : list)
        if (poi) array.push_back(poi->json());
    putJson("poiList", array);
}

QELT_REFLECT(TencentLocationData) {
    cls.name("TencentLocationData", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &TencentLocationData::FromJson);
    cls.property(
        "latitude", [](const TencentLocationData& r) { return r.latitude(); },
        [](TencentLocationData& r, std::string v) { r.latitude(v); });
    cls.property(
        "longitude", [](const TencentLocationData& r) { return r.longitude(); },
        [](TencentLocationData& r, std::string v) { r.longitude(v); });
    cls.property(
        "altitude", [](const TencentLocationData& r) { return r.altitude(); },
        [](TencentLocationData& r, std::string v) { r.altitude(v); });
    cls.property(
        "accuracy", [](const TencentLocationData& r) { return r.accuracy(); },
        [](TencentLocationData& r, std::string v) { r.accuracy(v); });
    cls.property(
        "name", [](const TencentLocationData& r) { return r.name(); },
        [](TencentLocationData& r, std::string v) { r.name(v); });
    cls.property(
        "address", [](const TencentLocationData& r) { return r.address(); },
        [](TencentLocationData& r, std::string v) { r.address(v); });
    cls.property(
        "nation", [](const TencentLocationData& r) { return r.nation(); },
        [](TencentLocationData& r, std::string v) { r.nation(v); });
    cls.property(
        "province", [](const TencentLocationData& r) { return r.province(); },
        [](TencentLocationData& r, std::string v) { r.province(v); });
    cls.property(
        "city", [](const TencentLocationData& r) { return r.city(); },
        [](TencentLocationData& r, std::string v) { r.city(v); });
    cls.property(
        "district", [](const TencentLocationData& r) { return r.district(); },
        [](TencentLocationData& r, std::string v) { r.district(v); });
    cls.property(
        "town", [](const TencentLocationData& r) { return r.town(); },
        [](TencentLocationData& r, std::string v) { r.town(v); });
    cls.property(
        "village", [](const TencentLocationData& r) { return r.village(); },
        [](TencentLocationData& r, std::string v) { r.village(v); });
    cls.property(
        "street", [](const TencentLocationData& r) { return r.street(); },
        [](TencentLocationData& r, std::string v) { r.street(v); });
    cls.property(
        "streetNo", [](const TencentLocationData& r) { return r.streetNo(); },
        [](TencentLocationData& r, std::string v) { r.streetNo(v); });
    cls.property(
        "poiList", [](const TencentLocationData& r) { return r.poiList(); },
        [](TencentLocationData& r, std::vector<std::shared_ptr<TencentLocationPOI>> v) { r.poiList(v); });
}

}  // namespace qelt
