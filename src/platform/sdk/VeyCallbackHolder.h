#pragma once

#include <string>

#include "engine/core/Behaviour.h"

namespace qelt {

// The component on which the native SDK delivers its answers, by method name, as messages.
class VeyCallbackHolder : public Behaviour {
    QELT_OBJECT(VeyCallbackHolder)
public:
    static constexpr const char* ObjectNamePrefix = "VeyBackObj:";
    static constexpr const char* MethodName = "OnCallbackVey";

    void OnCallbackVey(const std::string& jsonStr);
};

}  // namespace qelt
