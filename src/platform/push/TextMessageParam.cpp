/*
 * Registers the text message record's four fields under their member names, then hands the class
 * to PushRecordJson::describe, as the other push records here do.
 */
#include "src/platform/push/TextMessageParam.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

QELT_REFLECT(TextMessageParam) {
    cls.field("Title", &TextMessageParam::Title);
    cls.field("Content", &TextMessageParam::Content);
    cls.field("PushChannel", &TextMessageParam::PushChannel);
    cls.field("CustomContent", &TextMessageParam::CustomContent);
    PushRecordJson::describe(cls);
}

}  // namespace qelt
