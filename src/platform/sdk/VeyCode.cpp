/*
 * Turns result codes into short tags and exposes the codes and their tests to reflection.
 */
#include "src/platform/sdk/VeyCode.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::string VeyCode::getTag(int code) {
    switch (code) {
        case SUCC:
            return "succ";
        case FAIL:
            return "fail";
        case CANCEL:
            return "cancel";
        // An unlisted code keeps its number, so 0 gives "0" and 7 gives "7", while 1 gives "succ".
        default:
            return std::to_string(code);
    }
}

QELT_REFLECT(VeyCode) {
    cls.name("VeyCode", "VeySDK");
    cls.constant("SUCC", VeyCode::SUCC);
    cls.constant("FAIL", VeyCode::FAIL);
    cls.constant("CANCEL", VeyCode::CANCEL);
    cls.staticMethod("isSucc", &VeyCode::isSucc);
    cls.staticMethod("isFail", &VeyCode::isFail);
    cls.staticMethod("isCancel", &VeyCode::isCancel);
    cls.staticMethod("getTag", &VeyCode::getTag);
}

}  // namespace qelt
