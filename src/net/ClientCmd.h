#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"

namespace qelt {

// A component that hands one command with three parameters and a number to the scripts, when something
// outside the code (an interface control bound to it) calls Send.
class ClientCmd : public Behaviour {
    QELT_OBJECT(ClientCmd)
public:
    using Handler =
        std::function<void(const std::string& cmd, const std::string& param1, const std::string& param2,
                           const std::string& param3, std::int32_t type)>;

    // The Lua host's SendClientCmd; while unset, Send hands the command to nobody.
    static inline Handler SendClientCmd;

    ClientCmd() = default;

    std::string Cmd = "lv:10";
    std::int32_t Type = 0;
    std::string Param1 = "135";
    std::string Param2 = "83";
    std::string Param3;

    // Cleans the four texts in place, then hands them and Type to the host.
    void Send();

    // Leading and trailing white space removed, then every carriage return, line feed and tab.
    static std::string Clean(std::string_view text);
};

}  // namespace qelt
