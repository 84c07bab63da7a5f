#pragma once

#include <cstdint>
#include <string>

namespace qelt {

// A notification that has been shown.
struct XGPushShowedResult {
    std::string Activity;
    std::string Title;
    std::string Content;
    std::string CustomContent;
    std::int64_t MsgId = 0;
    int NotifactionId = 0;
    int NotificationActionType = 0;
    int PushChannel = 0;
};

}  // namespace qelt
