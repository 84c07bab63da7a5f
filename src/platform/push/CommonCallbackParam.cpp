/*
 * Registers the code and message of an operation's outcome for JSON conversion, plus the shared
 * record methods.
 */
#include "src/platform/push/CommonCallbackParam.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

QELT_REFLECT(CommonCallbackParam) {
    cls.field("Code", &CommonCallbackParam::Code);
    cls.field("Msg", &CommonCallbackParam::Msg);
    PushRecordJson::describe(cls);
}

}  // namespace qelt
