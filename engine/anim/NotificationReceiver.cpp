/*
 * Registers notifications and their receivers for scripts, which can construct both and set the id
 * or handler directly.
 */
#include "engine/anim/NotificationReceiver.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Notification) {
    cls.constructor<>();
    cls.constructor<std::string>();
    cls.field("id", &Notification::id);
}

QELT_REFLECT(NotificationReceiver) {
    cls.constructor<>();
    cls.field("OnNotify", &NotificationReceiver::OnNotify);
}

}  // namespace qelt
