#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qelt {

class Font;

// What the interface listeners need from the Lua host; the host binds both when it starts.
class UIHostHooks {
public:
    // The host's click-sound hook (MainLua.UIClickSound): sound name, clicked object's name.
    // Empty means no sound.
    static inline std::function<void(const std::string& sound, const std::string& objectName)> UIClickSound;
    // The host's quitting flag (CommonVar.IsQuitApp); unbound reads as not quitting.
    static inline std::function<bool()> IsQuitApp;

    // The host's default fonts (CommonVar.GameFont, or TitleFont when asked for the title font);
    // unbound reads as none.
    static inline std::function<std::shared_ptr<Font>(bool title)> DefaultFont;

    static bool quitting() { return IsQuitApp && IsQuitApp(); }
    static std::shared_ptr<Font> defaultFont(bool title) {
        return DefaultFont ? DefaultFont(title) : nullptr;
    }
    // Plays the click sound when the hook is set.
    static void playClickSound(const std::string& sound, const std::string& objectName) {
        if (UIClickSound) UIClickSound(sound, objectName);
    }
};

}  // namespace qelt
