/*
 * Registers the fields of the shown-notification record by name and then passes the class to
 * PushRecordJson::describe.
 */
#include "src/platform/push/XGPushShowedResult.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

QELT_REFLECT(XGPushShowedResult) {
    // The name here is Activity, where the tapped record has ActivityName, so code that handles
    // both records by name needs both.
    cls.field("Activity", &XGPushShowedResult::Activity);
    cls.field("Title", &XGPushShowedResult::Title);
    cls.field("Content", &XGPushShowedResult::Content);
    cls.field("CustomContent", &XGPushShowedResult::CustomContent);
    cls.field("MsgId", &XGPushShowedResult::MsgId);
    cls.field("NotifactionId", &XGPushShowedResult::NotifactionId);
    cls.field("NotificationActionType", &XGPushShowedResult::NotificationActionType);
    cls.field("PushChannel", &XGPushShowedResult::PushChannel);
    PushRecordJson::describe(cls);
}

}  // namespace qelt
