/*
 * Registers the event name and data fields for JSON conversion, plus the shared record methods.
 */
#include "src/platform/push/AndroidMsg.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

QELT_REFLECT(AndroidMsg) {
    cls.field("Type", &AndroidMsg::Type);
    cls.field("Data", &AndroidMsg::Data);
    PushRecordJson::describe(cls);
}

}  // namespace qelt
