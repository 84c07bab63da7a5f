/*
 * Registers the fields of the registration outcome by name and then passes the class to
 * PushRecordJson::describe.
 */
#include "src/platform/push/XGPushRegisterResult.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

QELT_REFLECT(XGPushRegisterResult) {
    cls.field("Code", &XGPushRegisterResult::Code);
    cls.field("AccessId", &XGPushRegisterResult::AccessId);
    cls.field("Account", &XGPushRegisterResult::Account);
    cls.field("DeviceId", &XGPushRegisterResult::DeviceId);
    cls.field("OtherPushToken", &XGPushRegisterResult::OtherPushToken);
    cls.field("PushChannel", &XGPushRegisterResult::PushChannel);
    cls.field("Ticket", &XGPushRegisterResult::Ticket);
    // The member is a 16-bit integer, so it holds -32768 to 32767; a wider value needs the type in
    // the header changed, not this line.
    cls.field("TicketType", &XGPushRegisterResult::TicketType);
    cls.field("Token", &XGPushRegisterResult::Token);
    PushRecordJson::describe(cls);
}

}  // namespace qelt
