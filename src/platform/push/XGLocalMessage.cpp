/*
 * Describes the local notification record to the reflection registry, field by field, and then
 * passes the same class description to PushRecordJson. There is no other logic here: a message
 * gets its values elsewhere, and this list decides which members can be reached by name.
 */
#include "src/platform/push/XGLocalMessage.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

// The quoted name and the member pointer are separate: renaming a member breaks the build here,
// but a mistyped string compiles and registers the field under the wrong name. A member added to
// the struct stays unregistered until it gets a line here.
QELT_REFLECT(XGLocalMessage) {
    cls.field("type", &XGLocalMessage::type);
    cls.field("title", &XGLocalMessage::title);
    cls.field("content", &XGLocalMessage::content);
    cls.field("date", &XGLocalMessage::date);
    cls.field("hour", &XGLocalMessage::hour);
    cls.field("min", &XGLocalMessage::min);
    cls.field("builderId", &XGLocalMessage::builderId);
    cls.field("action_type", &XGLocalMessage::action_type);
    cls.field("activity", &XGLocalMessage::activity);
    cls.field("url", &XGLocalMessage::url);
    cls.field("intent", &XGLocalMessage::intent);
    cls.field("packageName", &XGLocalMessage::packageName);
    cls.field("packageDownloadUrl", &XGLocalMessage::packageDownloadUrl);
    cls.field("style_id", &XGLocalMessage::style_id);
    cls.field("ring_raw", &XGLocalMessage::ring_raw);
    cls.field("ring", &XGLocalMessage::ring);
    cls.field("lights", &XGLocalMessage::lights);
    cls.field("vibrate", &XGLocalMessage::vibrate);
    cls.field("expirationTimeMs", &XGLocalMessage::expirationTimeMs);
    cls.field("icon_res", &XGLocalMessage::icon_res);
    cls.field("icon_type", &XGLocalMessage::icon_type);
    cls.field("small_icon", &XGLocalMessage::small_icon);
    cls.field("nsModel", &XGLocalMessage::nsModel);
    cls.field("msgId", &XGLocalMessage::msgId);
    cls.field("notificationId", &XGLocalMessage::notificationId);
    cls.field("busiMsgId", &XGLocalMessage::busiMsgId);
    cls.field("customContent", &XGLocalMessage::customContent);
    PushRecordJson::describe(cls);
}

}  // namespace qelt
