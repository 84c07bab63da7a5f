/*
 * Cleans a command's texts and hands them to the script host's handler. Send runs each text
 * through Clean, which trims both ends with the two space helpers and then strips line breaks and
 * tabs from what is left.
 */
#include "src/net/ClientCmd.h"

#include <algorithm>
#include <array>

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

// The UTF-8 forms of the white space characters beyond ASCII that trimming removes.
constexpr std::array<std::string_view, 19> WideSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1c' || c == '\x1d' || c == '\x1e' || c == '\x1f';
}

// Returns the byte length of one leading space character, or 0 when there is none, so Clean can
// loop until it gets 0. U+3000, for instance, counts as 3 bytes.
std::size_t leadingSpace(std::string_view text) {
    if (text.empty()) return 0;
    if (isAsciiSpace(text.front())) return 1;
    for (std::string_view space : WideSpaces)
        if (text.starts_with(space)) return space.size();
    return 0;
}

std::size_t trailingSpace(std::string_view text) {
    if (text.empty()) return 0;
    if (isAsciiSpace(text.back())) return 1;
    for (std::string_view space : WideSpaces)
        if (text.ends_with(space)) return space.size();
    return 0;
}

}  // namespace

std::string ClientCmd::Clean(std::string_view text) {
    for (std::size_t n = leadingSpace(text); n > 0; n = leadingSpace(text)) text.remove_prefix(n);
    for (std::size_t n = trailingSpace(text); n > 0; n = trailingSpace(text)) text.remove_suffix(n);
    std::string cleaned(text);
    // Only inner characters are left to remove here, and nothing replaces them: "a\nb" becomes
    // "ab". Inner spaces stay.
    std::erase_if(cleaned, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
    return cleaned;
}

void ClientCmd::Send() {
    // The cleaned texts are written back to the fields, so they change even when no handler is
    // set.
    Param1 = Clean(Param1);
    Param2 = Clean(Param2);
    Param3 = Clean(Param3);
    Cmd = Clean(Cmd);
    if (SendClientCmd) SendClientCmd(Cmd, Param1, Param2, Param3, Type);
}

QELT_REFLECT(ClientCmd) {
    cls.base<Behaviour>();
    cls.field("Cmd", &ClientCmd::Cmd);
    cls.field("Type", &ClientCmd::Type);
    cls.field("Param1", &ClientCmd::Param1);
    cls.field("Param2", &ClientCmd::Param2);
    cls.field("Param3", &ClientCmd::Param3);
    cls.method("Send", &ClientCmd::Send);
}

}  // namespace qelt
