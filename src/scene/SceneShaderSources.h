#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qelt {

// Generated at configure time from the files in shaders/.
const std::vector<std::pair<std::string, std::string>>& sceneShaderSources();

}  // namespace qelt
