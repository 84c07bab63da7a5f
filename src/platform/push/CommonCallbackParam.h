#pragma once

#include <string>

namespace qelt {

// The outcome of a registration, account or tag operation (0: success).
struct CommonCallbackParam {
    int Code = 0;
    std::string Msg;
};

}  // namespace qelt
