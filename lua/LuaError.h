#pragma once

#include <stdexcept>
#include <string>

namespace qelt::lua {

// An error raised by a script, caught where C++ called into Lua. Carries the script's
// message and the Lua stack traceback at the point of the error.
class LuaError : public std::runtime_error {
public:
    LuaError(std::string message, std::string traceback);

    const std::string& message() const noexcept { return message_; }
    const std::string& traceback() const noexcept { return traceback_; }

private:
    std::string message_;
    std::string traceback_;
};

}  // namespace qelt::lua
