#pragma once

#include <functional>
#include <string>

namespace qelt {

// What the interface listeners need from the Lua host; the host binds both when it starts.
class UIHostHooks {
public:
    // The host's click-sound hook (MainLua.UIClickSound): sound name, clicked object's name.
    // Empty means no sound.
    static inline std::function<void(const std::string& sound, const std::string& objectName)> UIClickSound;
    // The host's quitting flag (CommonVar.IsQuitApp); unbound reads as not quitting.
    static inline std::function<bool()> IsQuitApp;

    static bool quitting() { return IsQuitApp && IsQuitApp(); }
    // Plays the click sound when the hook is set.
    static void playClickSound(const std::string& sound, const std::string& objectName) {
        if (UIClickSound) UIClickSound(sound, objectName);
    }
};

} // namespace qelt
