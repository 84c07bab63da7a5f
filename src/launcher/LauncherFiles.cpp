/*
 * Turns the launcher's tab-separated and key=value texts into pairs and its number settings into
 * ints, working on text already in memory. Both pair parsers take their lines from
 * FileRoutines::ReadAllLines and drop a line they can't use instead of failing. Key=value parts
 * and numbers go through the same Unicode-aware trim.
 */
#include "src/launcher/LauncherFiles.h"

#include <charconv>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "src/launcher/FileRoutines.h"

namespace qelt {

namespace {

// Moves inward one UTF-8 code point at a time, so a multi-byte space such as U+3000 goes as a
// whole. The ICU macros give a negative c for malformed bytes, which ends the trim there and keeps
// them. The result points into the caller's text.
std::string_view trimWhiteSpace(std::string_view text) {
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(text.data(), next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(text.data(), start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

std::map<std::string, std::string> LauncherFiles::ParseFirstKey(std::string_view text) {
    std::map<std::string, std::string> pairs;
    for (const std::string& line : FileRoutines::ReadAllLines(text)) {
        std::size_t tab = line.find('\t');
        // Exactly one tab, not in first place: "a\tb" is kept, "a\tb\tc" and "\tb" are not, and
        // "a\t" maps a to an empty text.
        if (tab == std::string::npos || tab == 0 || line.find('\t', tab + 1) != std::string::npos) continue;
        // For a repeated name the last line wins.
        pairs[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return pairs;
}

std::vector<std::pair<std::string, std::string>> LauncherFiles::ParseGameDefine(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& line : FileRoutines::ReadAllLines(text)) {
        if (line.front() == '#') continue;
        std::size_t first = line.find('=');
        if (first == std::string::npos) continue;
        std::size_t second = line.find('=', first + 1);
        std::string_view view(line);
        std::string_view key = trimWhiteSpace(view.substr(0, first));
        // "url = a=b" gives the key "url" and the value "a".
        std::string_view value = trimWhiteSpace(view.substr(
            first + 1, second == std::string::npos ? std::string_view::npos : second - first - 1));
        pairs.emplace_back(std::string(key), std::string(value));
    }
    return pairs;
}

bool LauncherFiles::ParseInt(std::string_view text, int& value) {
    std::string_view digits = trimWhiteSpace(text);
    // std::from_chars accepts no leading plus, so one is dropped here; "+-5" keeps its plus and is
    // refused below.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    int parsed = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // The number must fill the whole text: "12x" and values beyond int return false and leave the
    // caller's value untouched.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return false;
    value = parsed;
    return true;
}

}  // namespace qelt
