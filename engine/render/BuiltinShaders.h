#pragma once

#include <string_view>

namespace qelt {

// Source of the shaders the engine brings along ("Qelt/Unlit", "Qelt/Lit", "Qelt/Blit",
// "Qelt/ColorAdjust"); null for other names.
const char* builtinShaderSource(std::string_view name);
// Source of the includes the engine brings along ("Qelt/Lighting"); null for other names.
const char* builtinShaderInclude(std::string_view name);

}  // namespace qelt
