#pragma once

namespace qelt {

class UpdateWork;

// The launcher component of the fuzz engine, for targets that feed its parsers of downloaded texts.
class FuzzLauncher {
public:
    // Added to a scene object on first use; the Lua host is never started.
    static UpdateWork& instance();
};

}  // namespace qelt
