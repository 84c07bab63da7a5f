#pragma once

#include <string>

#include "src/platform/sdk/VeyBack.h"

namespace qelt {

// The SDK's telemetry log call.
class TLog {
public:
    // The answer's (code, msg, dataStr) goes on to back when one is given.
    static void SendLog(int code, const std::string& value, VeyBack back);
    static void SendLog(int code);
    static void SetDebug(bool isDebug);
};

}  // namespace qelt
