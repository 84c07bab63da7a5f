#pragma once

// The small text operations every room needs: replacing, trimming and ASCII case rules. Case
// rules are ASCII only on purpose: they serve protocol names, file extensions and host names,
// where a locale must never change the result.

#include <cstddef>
#include <string>
#include <string_view>

namespace qelt::text {

inline constexpr std::string_view AsciiSpace = " \t\r\n\f\v";

// Every occurrence of `from`, left to right, without rescanning what was put in; an empty
// `from` leaves the text as it is.
inline std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

inline std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(AsciiSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(AsciiSpace) - first + 1);
}

inline std::string_view trimEnd(std::string_view text) {
    const std::size_t last = text.find_last_not_of(AsciiSpace);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

constexpr char toLowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toLowerAscii(c);
    return out;
}

constexpr bool equalsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    return true;
}

constexpr bool startsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithNoCase(std::string_view text, std::string_view suffix) noexcept {
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace qelt::text
