/*
 * Flattens a shader text and its includes into one text, line by line and recursively. expand()
 * starts an Expansion on the shader's own text; run() copies plain lines and passes each include
 * line to include(), which checks it, finds the source and calls run() on that. A source's number
 * is its index in Expanded::sources, and the #line directives, the error messages and legend() all
 * rely on it. Sources come from a registry filled by add(), with the built-in ones behind it, so a
 * library must be added before a shader that names it is expanded.
 */
#include "engine/render/ShaderIncludes.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "engine/render/BuiltinShaders.h"

namespace qelt {

namespace {

std::map<std::string, std::string, std::less<>>& registered() {
    static std::map<std::string, std::string, std::less<>> sources;
    return sources;
}

// None covers everything that is not an include directive, and such lines go on to the driver
// unchanged; Malformed stops the expansion.
enum class IncludeLine { None, Named, Malformed };

// Reads one line as an include directive: `#include "Name"`, spaces allowed around the hash and a
// line comment after the name.
IncludeLine parseInclude(std::string_view line, std::string_view& name) {
    // '\r' counts as blank, so a CRLF line ending is not taken for text after the name.
    constexpr std::string_view kBlank = " \t\r";
    constexpr std::string_view kWord = "include";
    std::size_t at = line.find_first_not_of(kBlank);
    if (at == std::string_view::npos || line[at] != '#') return IncludeLine::None;
    at = line.find_first_not_of(kBlank, at + 1);
    if (at == std::string_view::npos || line.substr(at, kWord.size()) != kWord) return IncludeLine::None;
    at += kWord.size();
    // The word must end here: "#included" or "#include_x" is some other directive and not a
    // malformed include.
    if (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_'))
        return IncludeLine::None;
    at = line.find_first_not_of(kBlank, at);
    if (at == std::string_view::npos || line[at] != '"') return IncludeLine::Malformed;
    const std::size_t close = line.find('"', at + 1);
    // The second test rejects an empty name, where the closing quote directly follows the opening
    // one.
    if (close == std::string_view::npos || close == at + 1) return IncludeLine::Malformed;
    // A view into the line, valid as long as the text being read.
    name = line.substr(at + 1, close - at - 1);
    const std::size_t rest = line.find_first_not_of(kBlank, close + 1);
    if (rest != std::string_view::npos && line.substr(rest, 2) != "//") return IncludeLine::Malformed;
    return IncludeLine::Named;
}

std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// One shader's expansion: the includes open at the moment, outermost first, and those taken in.
class Expansion {
public:
    explicit Expansion(ShaderIncludes::Expanded& out) : out_(out) {}

    // `number` is the index of this text in sources. On false, out_ keeps what was appended up to
    // the error.
    bool run(std::string_view text, int number, std::string& error) {
        int lineNumber = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            // For "a\nb" the first line is 0 to 1 with next at 2; the second finds no newline, so
            // end and next are both 3 and the loop stops.
            const std::size_t end = std::min(text.find('\n', pos), text.size());
            const std::size_t next = end == text.size() ? end : end + 1;
            const std::string_view line = text.substr(pos, end - pos);
            ++lineNumber;
            std::string_view name;
            // No preprocessor runs here, so an include inside an inactive #ifdef is taken in as
            // well.
            switch (parseInclude(line, name)) {
                case IncludeLine::None:
                    out_.text.append(text.substr(pos, next - pos));
                    break;
                case IncludeLine::Malformed:
                    error =
                        "malformed include, expected #include \"Name\" (" + where(number, lineNumber) + ")";
                    return false;
                case IncludeLine::Named:
                    if (!include(name, number, lineNumber, error)) return false;
                    break;
            }
            pos = next;
        }
        return true;
    }

private:
    bool include(std::string_view name, int parent, int lineNumber, std::string& error) {
        // Has to come before the taken_ test: an open source is in taken_ too, and a cycle would
        // pass as a harmless repeat. If "A" takes in "B" and that names "A" again, the message
        // reads "A" -> "B" -> "A".
        for (std::size_t i = 0; i < open_.size(); ++i) {
            if (out_.sources[std::size_t(open_[i])] != name) continue;
            std::string round;
            for (std::size_t k = i; k < open_.size(); ++k)
                round += quoted(out_.sources[std::size_t(open_[k])]) + " -> ";
            error = "include cycle " + round + quoted(name) + " (" + where(parent, lineNumber) + ")";
            return false;
        }
        if (taken_.count(name) != 0) {
            out_.text += '\n';  // already in: the line stays, empty, so later lines keep their numbers
            return true;
        }
        // Eight sources may be open at once and a ninth is refused; a repeat was already answered
        // above and does not count.
        if (int(open_.size()) == ShaderIncludes::MaxDepth) {
            error = "includes nest deeper than " + std::to_string(ShaderIncludes::MaxDepth) + " at " +
                    quoted(name) + " (" + where(parent, lineNumber) + ")";
            return false;
        }
        const auto source = ShaderIncludes::find(name);
        if (!source) {
            error = "include " + quoted(name) + " not found (" + where(parent, lineNumber) + ")";
            return false;
        }
        // Slot 0 is the shader itself, so the first include gets number 1.
        const int number = int(out_.sources.size());
        out_.sources.emplace_back(name);
        taken_.emplace(name);
        open_.push_back(number);
        out_.text += "#line 1 " + std::to_string(number) + "\n";
        // A failure leaves open_ as it is, since the whole expansion is given up.
        if (!run(*source, number, error)) return false;
        // Without this newline the directive below would be glued to the include's last line.
        if (!out_.text.empty() && out_.text.back() != '\n') out_.text += '\n';
        out_.text += "#line " + std::to_string(lineNumber + 1) + " " + std::to_string(parent) + "\n";
        open_.pop_back();
        return true;
    }

    std::string where(int number, int lineNumber) const {
        std::string at = "line " + std::to_string(lineNumber);
        // Number 0 has no name to show, so errors in the shader's own text give just the line.
        if (number != 0) at += " of " + quoted(out_.sources[std::size_t(number)]);
        return at;
    }

    ShaderIncludes::Expanded& out_;
    std::vector<int> open_;
    // Unlike open_, this does not shrink when an include ends, which is what makes each source go
    // in once.
    std::set<std::string, std::less<>> taken_;
};

}  // namespace

void ShaderIncludes::add(std::string name, std::string source) {
    // Shaders expanded earlier hold their own copy of the text and do not change.
    registered()[std::move(name)] = std::move(source);
}

// A registered source hides a built-in one of the same name. The view of a registered source lasts
// until add() replaces that name; adding other names does not disturb it.
std::optional<std::string_view> ShaderIncludes::find(std::string_view name) {
    if (auto it = registered().find(name); it != registered().end()) return std::string_view(it->second);
    if (const char* builtin = builtinShaderInclude(name)) return std::string_view(builtin);
    return std::nullopt;
}

bool ShaderIncludes::expand(std::string_view source, Expanded& out, std::string& error) {
    out.text.clear();
    // Clears any earlier result and reserves slot 0, with an empty name, for the shader's own
    // text.
    out.sources.assign(1, std::string());
    Expansion expansion(out);
    return expansion.run(source, 0, error);
}

std::string ShaderIncludes::legend(const Expanded& expanded) {
    std::string text;
    // Starts after slot 0; two includes give: sources: 1 = "Qelt/Lighting", 2 = "Qelt/Grass".
    for (std::size_t i = 1; i < expanded.sources.size(); ++i)
        text += (i == 1 ? "sources: " : ", ") + std::to_string(i) + " = " + quoted(expanded.sources[i]);
    return text;
}

}  // namespace qelt
