#pragma once

#include <string>
#include <vector>

namespace qelt {

// The shader assets of the scene components ("Qelt/Grass", "Qelt/PointLit"), built into the client.
class SceneShaders {
public:
    // Registers them under their declared names; true when all compiled (or no device is open,
    // in which case they compile on first use). Compile logs go into `errors` when given.
    static bool Register(std::vector<std::string>* errors = nullptr);
    // The source texts, by file name.
    static const std::vector<std::pair<std::string, std::string>>& sources();
};

}  // namespace qelt
