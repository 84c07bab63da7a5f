#pragma once

namespace qelt {

// The two ways the launcher and the scripts end the process.
class LauncherExit {
public:
    // Lets the platform SDK release first; whatever it answers, ExitApp follows.
    static void ReleaseAndExit(bool isRemoveOut);
    // Deletes the out folder when asked to, then ends the process.
    static void ExitApp(bool isRemoveOut);
};

}  // namespace qelt
