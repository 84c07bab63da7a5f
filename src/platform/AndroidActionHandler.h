#pragma once

#include <functional>
#include <string>

#include "engine/core/Behaviour.h"

namespace qelt {

// Receives the Android host code's answers, sent as messages by method name to its scene object, and
// hands them to the Lua host.
class AndroidActionHandler : public Behaviour {
    QELT_OBJECT(AndroidActionHandler)
public:
    // The Lua host's AndroidCallBack; the host binds it when it starts. Unbound, answers are dropped.
    static inline std::function<void(const std::string& param)> AndroidCallBack;

    void AndroidBackLua(const std::string& param);
};

}  // namespace qelt
