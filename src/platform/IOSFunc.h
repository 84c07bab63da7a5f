#pragma once

#include <string>
#include <vector>

namespace qelt {

// The iOS counterpart of AndroidFunc; it does nothing in the Android build.
class IOSFunc {
public:
    static void Call(const std::string& funName, const std::vector<std::string>& param);
    static void iOSLog(const std::string& msg);
};

}  // namespace qelt
