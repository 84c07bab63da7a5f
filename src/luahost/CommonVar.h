#pragma once

#include <memory>

namespace qelt {

class Font;

// Process-wide flags and defaults shared by every component that calls scripts.
class CommonVar {
public:
    // Set once the application quits or the Lua host is destroyed, and never cleared: from then on no
    // component calls a script, so nothing runs in an environment that is being torn down.
    static inline bool IsQuitApp = false;
    // Default body and title fonts for interface text made by code; the game assigns them.
    static inline std::shared_ptr<Font> GameFont;
    static inline std::shared_ptr<Font> TitleFont;
};

}  // namespace qelt
