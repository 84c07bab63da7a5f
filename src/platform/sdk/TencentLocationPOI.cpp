/*
 * Builds a point-of-interest record from JSON text and exposes its fields to reflection. Each
 * keyed property reads and writes the JSON member of the same name, so the names below must match
 * the keys in the data.
 */
#include "src/platform/sdk/TencentLocationPOI.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<TencentLocationPOI> TencentLocationPOI::FromJson(const std::string& text) {
    auto record = std::make_shared<TencentLocationPOI>();
    // Parsing replaces the whole content, and the record is returned even when it fails, so
    // callers get an object and not null.
    record->fromJson(text);
    return record;
}

QELT_REFLECT(TencentLocationPOI) {
    cls.name("TencentLocationPOI", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &TencentLocationPOI::FromJson);
    cls.keyedProperty("name", &TencentLocationPOI::getString, &TencentLocationPOI::putText);
    cls.keyedProperty("address", &TencentLocationPOI::getString, &TencentLocationPOI::putText);
    cls.keyedProperty("catalog", &TencentLocationPOI::getString, &TencentLocationPOI::putText);
    // Distance is handled as text: a JSON number 120 reads as "120", and a value set through the
    // property is stored as a string.
    cls.keyedProperty("distance", &TencentLocationPOI::getString, &TencentLocationPOI::putText);
    cls.keyedProperty("latitude", &TencentLocationPOI::getString, &TencentLocationPOI::putText);
    cls.keyedProperty("longitude", &TencentLocationPOI::getString, &TencentLocationPOI::putText);
    cls.keyedProperty("uid", &TencentLocationPOI::getString, &TencentLocationPOI::putText);
    cls.keyedProperty("direction", &TencentLocationPOI::getString, &TencentLocationPOI::putText);
}

}  // namespace qelt
