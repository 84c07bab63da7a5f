#pragma once

#include <functional>
#include <string>

namespace qelt {

// The two callbacks of one pending push operation. The failure side takes the answer's "code#message"
// text; the proxy wraps the caller's (code, message) callback in it.
struct XGIOperateCallback {
    std::function<void(std::string)> sCallback;
    std::function<void(std::string)> fCallback;
};

}  // namespace qelt
