/*
 * Registers the fields of the tapped-notification record by name and then passes the class to
 * PushRecordJson::describe.
 */
#include "src/platform/push/XGPushClickedResult.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

QELT_REFLECT(XGPushClickedResult) {
    cls.field("ActivityName", &XGPushClickedResult::ActivityName);
    cls.field("Title", &XGPushClickedResult::Title);
    cls.field("Content", &XGPushClickedResult::Content);
    cls.field("CustomContent", &XGPushClickedResult::CustomContent);
    cls.field("ActionType", &XGPushClickedResult::ActionType);
    // The message id is 64-bit, while the record's other three numbers are int; code that copies
    // it into an int can cut it off.
    cls.field("MsgId", &XGPushClickedResult::MsgId);
    cls.field("NotificationActionType", &XGPushClickedResult::NotificationActionType);
    cls.field("PushChannel", &XGPushClickedResult::PushChannel);
    PushRecordJson::describe(cls);
}

}  // namespace qelt
