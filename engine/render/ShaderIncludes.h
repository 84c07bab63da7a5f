#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

// Sources that shaders take in with a line `#include "Name"`: the engine's built-in ones
// ("Qelt/Lighting") and those registered by name, such as the shader libraries of resource
// bundles (text assets with "#pragma name" and "#pragma library"). Includes are resolved before a
// shader compiles; each source is taken in once per shader, however often it is named.
class ShaderIncludes {
public:
    // How deep includes may nest in one another.
    static constexpr int MaxDepth = 8;

    // A shader source with its includes taken in.
    struct Expanded {
        // Each include's text stands in place of its line, framed by #line directives so that the
        // driver's "source:line" numbers point into the file it came from.
        std::string text;
        // The names behind the source numbers of those directives: 0 is the shader's own text.
        std::vector<std::string> sources;
    };

    // Registers (or replaces) the source included under that name.
    static void add(std::string name, std::string source);
    // A registered source, else a built-in one; empty when the name is unknown.
    static std::optional<std::string_view> find(std::string_view name);

    // Takes the includes of `source` in; false with `error` naming the include and the line that
    // asked for it when a name is unknown, a line is malformed, includes go round or nest too deep.
    static bool expand(std::string_view source, Expanded& out, std::string& error);
    // The list of which include each source number of a driver's log stands for; empty without includes.
    static std::string legend(const Expanded& expanded);
};

}  // namespace qelt
