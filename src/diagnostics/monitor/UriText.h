#pragma once

#include <string>
#include <string_view>

namespace qelt {

// Percent-encoding of URI data, shared by the monitor's announcement, its key check and qelt-mon.
class UriText {
public:
    // Every byte except the unreserved characters A-Z a-z 0-9 - _ . ~ becomes %XX (upper-case hex).
    static std::string escapeDataString(std::string_view text);
    // %XX sequences become their byte and "+" a space; malformed sequences stay as they are.
    static std::string unescape(std::string_view text);
    // The value of `name` in a query string ("a=1&b=2", with or without a leading "?"), unescaped;
    // empty when absent.
    static std::string queryValue(std::string_view query, std::string_view name);
};

}  // namespace qelt
