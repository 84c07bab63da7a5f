#pragma once

#include <cstdint>
#include <string>

namespace qelt {

// The outcome of a registration for push, with the device's token.
struct XGPushRegisterResult {
    int Code = 0;
    std::int64_t AccessId = 0;
    std::string Account;
    std::string DeviceId;
    std::string OtherPushToken;
    int PushChannel = 0;
    std::string Ticket;
    std::int16_t TicketType = 0;
    std::string Token;
};

}  // namespace qelt
