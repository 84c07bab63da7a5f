/*
 * Reads share items from JSON text and exposes their members to reflection, so items built by
 * ShareFactory and items read from JSON have the same keys.
 */
#include "src/platform/sdk/ShareItem.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// The record is created before the text is read, so the result is never null, only empty when the
// text is unusable.
std::shared_ptr<ShareItem> ShareItem::FromJson(const std::string& text) {
    auto record = std::make_shared<ShareItem>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(ShareItem) {
    cls.name("ShareItem", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &ShareItem::FromJson);
    // Stored as plain text with no check against the ShareType constants.
    cls.keyedProperty("shareType", &ShareItem::getString, &ShareItem::putText);
    cls.keyedProperty("title", &ShareItem::getString, &ShareItem::putText);
    cls.keyedProperty("desc", &ShareItem::getString, &ShareItem::putText);
    cls.keyedProperty("link", &ShareItem::getString, &ShareItem::putText);
    cls.keyedProperty("imagePath", &ShareItem::getString, &ShareItem::putText);
    // imageUrl has no accessor in the class and no ShareFactory creator sets it.
    cls.keyedProperty("imageUrl", &ShareItem::getString, &ShareItem::putText);
    cls.keyedProperty("thumbPath", &ShareItem::getString, &ShareItem::putText);
    // ShareFactory leaves these last four members unset; a caller that needs them fills them in
    // afterwards.
    cls.keyedProperty("uid", &ShareItem::getString, &ShareItem::putText);
    cls.keyedProperty("roleId", &ShareItem::getString, &ShareItem::putText);
    cls.keyedProperty("roleName", &ShareItem::getString, &ShareItem::putText);
    cls.keyedProperty("serverId", &ShareItem::getString, &ShareItem::putText);
}

}  // namespace qelt
