#pragma once

#include <cstdint>
#include <string>

namespace qelt {

// A notification the user has tapped.
struct XGPushClickedResult {
    std::string ActivityName;
    std::string Title;
    std::string Content;
    std::string CustomContent;
    int ActionType = 0;
    std::int64_t MsgId = 0;
    int NotificationActionType = 0;
    int PushChannel = 0;
};

}  // namespace qelt
