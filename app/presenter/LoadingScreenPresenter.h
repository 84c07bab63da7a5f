#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace qelt {

class GameObject;

// Shows the launcher's loading screen on a terminal. Each frame it reads the screen's interface
// tree as it is (texts, active states, the progress bar's value): on a terminal it redraws the
// info line, the second line, the two versions and a progress bar, and the open message box or
// size alert with its buttons; otherwise it writes one plain line per change. Keys click the
// buttons the screen shows.
class LoadingScreenPresenter {
public:
    // What a reader of the screen sees.
    struct View {
        bool uiVisible = false;
        std::string info;
        std::string second;
        std::string packVersion;
        std::string outVersion;
        int percent = 0;
        struct Box {
            std::string title;
            std::string message;
            std::vector<std::string> buttons;  // labels, in key order
            bool operator==(const Box&) const = default;
        };
        std::optional<Box> messageBox;
        std::optional<Box> sizeAlert;
        std::vector<std::string> commands;  // the command buttons' labels, when shown
        bool clearShown = false;
        bool operator==(const View&) const = default;
    };

    LoadingScreenPresenter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

    // Whether standard output is a terminal (the executable's choice of mode).
    static bool stdoutIsTerminal();

    // The screen's root (the object carrying the loading screen); null shows nothing.
    void setScreen(GameObject* screen);
    // Reads the tree and draws (or writes the changed lines of) what it shows now.
    void present();
    // Turns a key into a click on the matching button: with a box open, 1/Enter/y confirm and
    // 2/Escape/n cancel; otherwise 1..3 are the command buttons and c the clear button.
    // Returns whether a button was clicked.
    bool handleKey(int key);

    View read() const;

    static constexpr int kEnter = '\n';
    static constexpr int kEscape = 27;

private:
    void draw(const View& view);
    void writeChanges(const View& before, const View& now);
    // The button objects the keys map to, in key order, for what is on screen now.
    std::vector<GameObject*> keyedButtons(bool& boxOpen) const;
    GameObject* part(const std::string& path) const;
    std::string textOf(const std::string& path) const;
    bool shown(const std::string& path) const;
    std::optional<View::Box> readBox(const std::string& root, const std::string& titlePath,
                                     const std::string& messagePath,
                                     const std::vector<std::string>& extraPaths,
                                     const std::vector<std::pair<std::string, std::string>>& buttons) const;

    std::ostream& out_;
    bool terminal_;
    Ref<GameObject> screen_;
    std::optional<View> last_;
};

}  // namespace qelt
