/*
 * Registers the callback pair with a default constructor and both members, without the
 * PushRecordJson::describe step the push records have.
 */
#include "src/platform/push/XGIOperateCallback.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(XGIOperateCallback) {
    cls.constructor<>();
    cls.field("sCallback", &XGIOperateCallback::sCallback);
    cls.field("fCallback", &XGIOperateCallback::fCallback);
}

}  // namespace qelt
