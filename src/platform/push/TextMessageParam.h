#pragma once

#include <string>

namespace qelt {

// A message pushed to the application without a notification.
struct TextMessageParam {
    std::string Title;
    std::string Content;
    int PushChannel = 0;
    std::string CustomContent;
};

}  // namespace qelt
