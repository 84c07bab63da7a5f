/*
 * Builds share results from JSON text and exposes their text members to reflection under their
 * JSON keys.
 */
#include "src/platform/sdk/ShareData.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Never returns null; unusable text gives an empty record.
std::shared_ptr<ShareData> ShareData::FromJson(const std::string& text) {
    auto record = std::make_shared<ShareData>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(ShareData) {
    cls.name("ShareData", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &ShareData::FromJson);
    cls.keyedProperty("url", &ShareData::getString, &ShareData::putText);
    // qrdata, qrcode, fullurl and iconurl have no accessors in the class, unlike url, title and
    // desc, so their key strings appear only here among the class's own code.
    cls.keyedProperty("qrdata", &ShareData::getString, &ShareData::putText);
    cls.keyedProperty("qrcode", &ShareData::getString, &ShareData::putText);
    cls.keyedProperty("fullurl", &ShareData::getString, &ShareData::putText);
    cls.keyedProperty("iconurl", &ShareData::getString, &ShareData::putText);
    cls.keyedProperty("title", &ShareData::getString, &ShareData::putText);
    cls.keyedProperty("desc", &ShareData::getString, &ShareData::putText);
}

}  // namespace qelt
