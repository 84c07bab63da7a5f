#pragma once

#include <string>

namespace qelt {

// A push event as the plug-in sends it: the event name and its record's JSON.
struct AndroidMsg {
    std::string Type;
    std::string Data;
};

}  // namespace qelt
