#pragma once

#include <string>

namespace qelt {

// The platform SDK's result codes.
class VeyCode {
public:
    static constexpr int SUCC = 1;
    static constexpr int FAIL = -1;
    static constexpr int CANCEL = -2;

    static bool isSucc(int code) { return code == SUCC; }
    static bool isFail(int code) { return code == FAIL; }
    static bool isCancel(int code) { return code == CANCEL; }
    // "succ", "fail", "cancel", or the code in decimal.
    static std::string getTag(int code);
};

}  // namespace qelt
