#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/reflect/Value.h"

namespace qelt {

// The composite format of the log and the launcher texts: numbered items "{index[,alignment][:pattern]}",
// "{{" and "}}" for braces, and the standard ("F2", "D4", "N0", "X8", "E3", "P1", "G5", "R") and custom
// ("0.00", "#,##0", "0%", "0.0E+00", sections split by ";") numeric formats, with the invariant
// culture's symbols. A text that is not a valid format, or names an argument that is missing, is handed
// back unchanged: a log line or a launcher text never fails because of its placeholders.
class CompositeFormat {
public:
    static std::string Format(std::string_view format, std::span<const Value> args);

    // Each C++ argument becomes the value it converts to; a list of values goes to the overload above.
    template <class... A>
    requires(!(sizeof...(A) == 1 &&
               (std::is_convertible_v<const A&, std::span<const Value>> && ...))) static std::string
        Format(std::string_view format, const A&... args) {
        const std::array<Value, sizeof...(A)> values{Value(args)...};
        return Format(format, std::span<const Value>(values));
    }

    // Empty when the format is malformed or an index has no argument.
    static std::optional<std::string> TryFormat(std::string_view format, std::span<const Value> args);

    // One value by an item's format; empty when the format does not apply to the value
    // (an unknown standard letter, "D" or "X" for a fraction). Texts, booleans and none ignore it.
    static std::optional<std::string> FormatValue(const Value& value, std::string_view pattern);
};

}  // namespace qelt
