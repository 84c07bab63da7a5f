/*
 * Reads and writes a location record whose fields live directly in the JSON object inherited from
 * VeyParam, so no field has storage of its own. Plain fields go through getString and putText,
 * while the list of places is converted between a JSON array and separate TencentLocationPOI
 * records. Those records are copies, so a change to one reaches the location only when the list is
 * set again.
 */
#include "src/platform/sdk/TencentLocationData.h"

#include <nlohmann/json.hpp>

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<TencentLocationData> TencentLocationData::FromJson(const std::string& text) {
    auto record = std::make_shared<TencentLocationData>();
    // The result of the parse is dropped, so bad text still gives a usable, empty record and never
    // a null pointer.
    record->fromJson(text);
    return record;
}

std::vector<std::shared_ptr<TencentLocationPOI>> TencentLocationData::poiList() const {
    std::vector<std::shared_ptr<TencentLocationPOI>> list;
    auto found = json().find("poiList");
    // A missing member, a null or a single object in place of the array all read as an empty list.
    if (found == json().end() || !found->is_array()) return list;
    for (const Json& item : *found) {
        if (!item.is_object()) continue;
        auto poi = std::make_shared<TencentLocationPOI>();
        // Copying the item into the new record cuts the tie to this object's JSON.
        poi->json() = item;
        list.push_back(std::move(poi));
    }
    return list;
}

void TencentLocationData::poiList(const std::vector<std::shared_ptr<TencentLocationPOI>>& list) {
    // The array is built anew, so setting a list replaces the old one whole; an empty list stores
    // [] and null entries are skipped.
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
    // The property name doubles as the JSON key. A latitude that arrives as the number 39.5 reads
    // as "39.5", and one set here is stored as text.
    cls.keyedProperty("latitude", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("longitude", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("altitude", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("accuracy", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("name", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("address", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("nation", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("province", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("city", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("district", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("town", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("village", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("street", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.keyedProperty("streetNo", &TencentLocationData::getString, &TencentLocationData::putText);
    cls.property(
        "poiList", [](const TencentLocationData& r) { return r.poiList(); },
        [](TencentLocationData& r, std::vector<std::shared_ptr<TencentLocationPOI>> v) { r.poiList(v); });
}

}  // namespace qelt
