#pragma once

#include <string>
#include <string_view>

#include "engine/core/reflect/Value.h"

namespace qelt {

// Small SDK helpers: the toast call and the SDK's console lines.
class VeyUtil {
public:
    static constexpr std::string_view Tag = "[VeySDK] ";

    // Shows a toast through the SDK; none is sent as empty text.
    static void Toast(const Value& msg);
    // The text with the SDK's tag in front, to the debug or the error console.
    static void Log(std::string_view str);
    static void LogError(std::string_view str);
};

}  // namespace qelt
