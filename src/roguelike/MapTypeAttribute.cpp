/*
 * Loads the map-type text once into two parallel lists, names and integer types, and answers index
 * and value lookups on them. Init decodes the file from GB2312 to UTF-8, cuts it at commas, and
 * splits each piece at its first equals sign. The accessors call Init themselves, and Clear makes
 * the next one read the file again.
 */
#include "src/roguelike/MapTypeAttribute.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

#include "engine/core/reflect/Registry.h"
#include "src/roguelike/ConfigTableReader.h"

namespace qelt {

namespace {

std::string decodeGb2312(const std::string& bytes, const std::string& path) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("GB2312", &status);
    if (U_FAILURE(status)) ConfigTableReader::Fail(path, "no GB2312 converter");
    const icu::UnicodeString text(bytes.data(), static_cast<std::int32_t>(bytes.size()), converter, status);
    // The converter is closed before the status is tested, so a failed conversion does not leak
    // it.
    ucnv_close(converter);
    if (U_FAILURE(status)) ConfigTableReader::Fail(path, "not GB2312 text");
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Strips only line breaks at both ends; spaces remain part of the name.
std::string trimLineBreaks(std::string text) {
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    while (!text.empty() && isBreak(text.back())) text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), isBreak);
    return std::string(first, text.end());
}

// A decimal integer with white space allowed around it.
std::optional<std::int32_t> parseType(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    // std::from_chars does not accept a leading plus sign, so it is skipped by hand.
    if (begin < end && text[begin] == '+') ++begin;
    std::int32_t value = 0;
    const auto [at, error] = std::from_chars(text.data() + begin, text.data() + end, value);
    // The number must use up the whole text and fit 32 bits: "12x" and "40000000000" both give
    // none.
    if (begin == end || error != std::errc() || at != text.data() + end) return std::nullopt;
    return value;
}

}  // namespace

void MapTypeAttribute::Init() {
    // Types alone marks the lists as loaded.
    if (Types) return;
    const std::string path = ConfigTableReader::TablePath(kPath);
    std::ifstream file(path, std::ios::binary);
    if (!file) ConfigTableReader::Fail(path, "cannot open the map-type file");
    const std::string text = decodeGb2312(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), path);
    // The lists are built in locals, so a bad piece part way through leaves the static lists as
    // they were.
    std::vector<std::int32_t> types;
    std::vector<std::string> names;
    std::size_t from = 0;
    // For "A=1,\nB=2" the pieces are "A=1" and "\nB=2", giving names A and B with types 1 and 2.
    // The loop ends after the piece with no comma behind it, so an empty file or a trailing comma
    // yields an empty piece, which fails for lack of an equals sign.
    for (int piece = 1;; ++piece) {
        const auto comma = text.find(',', from);
        const std::string part =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const auto equals = part.find('=');
        if (equals == std::string::npos)
            ConfigTableReader::Fail(path, "piece " + std::to_string(piece) + " has no '='");
        // Only the text up to a second '=' is the type, as a split at every '=' gives it.
        const auto type = parseType(part.substr(equals + 1, part.find('=', equals + 1) - equals - 1));
        if (!type) ConfigTableReader::Fail(path, "piece " + std::to_string(piece) + " has no integer type");
        names.push_back(trimLineBreaks(part.substr(0, equals)));
        types.push_back(*type);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    Names = std::move(names);
    Types = std::move(types);
}

std::vector<std::string> MapTypeAttribute::GetNames() {
    Init();
    return *Names;
}

std::int32_t MapTypeAttribute::GetMapTypeByIdx(std::int32_t idx) {
    Init();
    // A negative index becomes a huge unsigned one, so at() rejects it as well.
    return Types->at(static_cast<std::size_t>(idx));
}

// Gives the position of the first equal type, or -1 when there is none.
std::int32_t MapTypeAttribute::GetDefaultIndex(std::int32_t mapType) {
    Init();
    const auto at = std::find(Types->begin(), Types->end(), mapType);
    return at == Types->end() ? -1 : static_cast<std::int32_t>(at - Types->begin());
}

void MapTypeAttribute::Clear() {
    Types.reset();
    Names.reset();
}

QELT_REFLECT(MapTypeAttribute) {
    // Reading this property does not load the file; before Init it shows an empty list.
    cls.staticProperty("Types", [] { return MapTypeAttribute::Types.value_or(std::vector<std::int32_t>{}); });
    cls.staticProperty("Names", [] { return MapTypeAttribute::Names.value_or(std::vector<std::string>{}); });
    cls.staticMethod("Init", &MapTypeAttribute::Init);
    cls.staticMethod("GetNames", &MapTypeAttribute::GetNames);
    cls.staticMethod("GetMapTypeByIdx", &MapTypeAttribute::GetMapTypeByIdx);
    cls.staticMethod("GetDefaultIndex", &MapTypeAttribute::GetDefaultIndex);
    cls.staticMethod("Clear", &MapTypeAttribute::Clear);
}

}  // namespace qelt
