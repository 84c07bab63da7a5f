/*
 * Mirrors the loading screen's object tree onto an output stream and turns keys back into clicks
 * on its buttons. present() takes a snapshot of the tree with read() and compares it with the one
 * kept from the last call, so an unchanged screen writes nothing. A changed one is either redrawn
 * whole or written as the lines that differ, depending on the mode fixed at construction.
 * handleKey() goes the other way: it looks at what is active at that moment, picks a button and
 * sends it pointer events. setScreen() has to supply a root before there is anything to read or
 * click.
 */
#include "app/presenter/LoadingScreenPresenter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace qelt {

namespace {

// Where the screen keeps its parts (the paths the loading screen itself looks up).
constexpr const char* kInfo = "GameObject/Text_loadingcr";
constexpr const char* kSecond = "GameObject/Text_loading1cr";
constexpr const char* kPack = "GameObject/Text_packversioncr";
constexpr const char* kOut = "GameObject/Text_outversioncr";
constexpr const char* kBar = "GameObject/slider_updatecr";
constexpr const char* kClear = "TopRight/btn_clearcr";
// keyedButtons() spells out the paths under this root and under kAlert as whole literals, so a
// rename here has to be repeated there.
constexpr const char* kBox = "FirstAlertBox";
constexpr const char* kAlert = "go_alertcr";
// The order decides the digits: the first command that is shown gets 1, the next one 2.
const char* const kCommands[] = {"GameObject/btn_forceupdatecr", "GameObject/btn_inrescr",
                                 "GameObject/btn_logcr"};

constexpr int kBarWidth = 30;

// Clamping keeps both string lengths from going negative when the slider gives a value outside 0
// to 100. The division rounds down: 50 fills 15 of the 30 cells, 99 fills 29, and only 100 fills
// them all.
std::string bar(int percent) {
    const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
}

// Numbers start at 1 and three spaces separate the entries, so "Yes" and "No" become "[1] Yes
// [2] No". An empty list gives an empty line.
std::string buttonsLine(const std::vector<std::string>& labels) {
    std::string line;
    for (std::size_t i = 0; i < labels.size(); ++i)
        line += fmt::format("{0}[{1}] {2}", i ? "   " : "", i + 1, labels[i]);
    return line;
}

std::string boxLine(const LoadingScreenPresenter::View::Box& box) {
    return box.title + " | " + box.message + " | " + buttonsLine(box.buttons);
}

// The first text at or below the object, as a button's label.
std::string labelOf(GameObject* go) {
    if (!go) return {};
    Text* t = go->getComponentInChildren<Text>(true);
    return t ? t->text() : std::string();
}

// Plays a whole press and release on the target, in the order down, up, click, so that handlers
// waiting for any of the three react as they would to a touch. A null target does nothing.
void click(GameObject* target) {
    if (!target) return;
    EventSystem* es = EventSystem::current();
    auto data = std::make_shared<PointerEventData>(es);
    if (auto* rt = dynamic_cast<RectTransform*>(target->transform())) {
        // Corners 0 and 2 lie diagonally opposite each other, so their average is the middle of
        // the button.
        const auto corners = rt->getWorldCorners();
        data->position = Vector2((corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2);
    }
    data->pressPosition = data->position;
    data->eligibleForClick = true;
    data->clickCount = 1;
    data->clickTime = static_cast<float>(target->engine().time().unscaledTime());
    // The press may be taken by a parent of the target, and the click handler may be yet another
    // object. The release goes to whichever took the press, or to the click handler when none did.
    GameObject* pressed = ExecuteEvents::executeHierarchy<IPointerDownHandler>(target, data);
    GameObject* clickHandler = ExecuteEvents::getEventHandler<IPointerClickHandler>(target);
    data->setPointerPress(pressed ? pressed : clickHandler);
    if (GameObject* p = data->pointerPress()) ExecuteEvents::execute<IPointerUpHandler>(p, data);
    if (clickHandler) ExecuteEvents::execute<IPointerClickHandler>(clickHandler, data);
}

}  // namespace

bool LoadingScreenPresenter::stdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

// Forgetting the last snapshot makes the next present() count as the first one, even if the new
// screen reads the same as the old.
void LoadingScreenPresenter::setScreen(GameObject* screen) {
    screen_ = screen;
    last_.reset();
}

// The path is relative to the screen's root and is resolved on every call. No child pointer is
// kept, so parts that are replaced while the screen lives are found again.
GameObject* LoadingScreenPresenter::part(const std::string& path) const {
    GameObject* screen = screen_.get();
    if (!screen) return nullptr;
    Transform* t = screen->transform()->find(path);
    return t ? t->gameObject() : nullptr;
}

bool LoadingScreenPresenter::shown(const std::string& path) const {
    GameObject* go = part(path);
    return go && go->activeInHierarchy();
}

// A part that is missing, inactive or without a Text reads as an empty string, so hiding a text
// looks the same to the snapshot as clearing it.
std::string LoadingScreenPresenter::textOf(const std::string& path) const {
    GameObject* go = part(path);
    if (!go || !go->activeInHierarchy()) return {};
    Text* t = go->getComponent<Text>();
    return t ? t->text() : std::string();
}

// Returns nothing when the box's root is not active, which is how a closed box is told from an
// open one with empty texts. All other paths are taken relative to that root.
std::optional<LoadingScreenPresenter::View::Box> LoadingScreenPresenter::readBox(
    const std::string& root, const std::string& titlePath, const std::string& messagePath,
    const std::vector<std::string>& extraPaths,
    const std::vector<std::pair<std::string, std::string>>& buttons) const {
    if (!shown(root)) return std::nullopt;
    View::Box box;
    box.title = textOf(root + "/" + titlePath);
    box.message = textOf(root + "/" + messagePath);
    for (const std::string& extra : extraPaths) {
        // Extra lines are joined to the message with single spaces and empty ones are skipped:
        // "Download" with the extras "120 MB" and "" gives "Download 120 MB".
        const std::string line = textOf(root + "/" + extra);
        if (!line.empty()) box.message += (box.message.empty() ? "" : " ") + line;
    }
    for (const auto& [button, label] : buttons)
        if (shown(root + "/" + button)) box.buttons.push_back(textOf(root + "/" + button + "/" + label));
    return box;
}

// Builds the snapshot from the tree alone and changes nothing, so it can be called at any time.
// Without a screen it returns a default View, which stands for a hidden one.
LoadingScreenPresenter::View LoadingScreenPresenter::read() const {
    View v;
    if (!screen_) return v;
    v.uiVisible = shown(kInfo) || shown(kBar);
    v.info = textOf(kInfo);
    v.second = textOf(kSecond);
    v.packVersion = textOf(kPack);
    v.outVersion = textOf(kOut);
    // An inactive bar leaves percent at 0. Otherwise the slider's 0 to 1 position is rounded to
    // the nearest whole number, so 0.256 becomes 26.
    if (GameObject* barGo = part(kBar); barGo && barGo->activeInHierarchy())
        if (Slider* s = barGo->getComponent<Slider>())
            v.percent = static_cast<int>(std::lround(s->normalizedValue() * 100.0f));
    v.messageBox = readBox(kBox, "title/Text_titlecr", "Text_msgcr", {},
                           {{"btn_rightcr", "Text_okcr"}, {"btn_leftcr", "text_cancelcr"}});
    v.sizeAlert = readBox(kAlert, "Text2", "Text", {"text_allsizecr", "Text1"},
                          {{"btn_confirmcr", "Text"}, {"btn_cancelcr", "Text"}});
    for (const char* command : kCommands)
        if (shown(command)) v.commands.push_back(labelOf(part(command)));
    v.clearShown = shown(kClear);
    return v;
}

void LoadingScreenPresenter::present() {
    View now = read();
    // View compares all its fields, so a field added there takes part in this test without further
    // work.
    if (last_ && *last_ == now) return;
    if (terminal_)
        draw(now);
    else
        writeChanges(last_ ? *last_ : View{}, now);
    last_ = std::move(now);
}

void LoadingScreenPresenter::draw(const View& v) {
    // Moves the cursor home and clears the terminal. The whole picture is collected in one string
    // and written at once, so a half-built screen is not flushed.
    std::string s = "\x1b[H\x1b[2J";
    auto line = [&s](const std::string& text) { s += text + "\x1b[K\n"; };
    if (v.uiVisible) {
        line(v.info);
        line(v.second);
        line(fmt::format("{0} {1:>3}%", bar(v.percent), v.percent));
        line(fmt::format("package {0}   out {1}", v.packVersion, v.outVersion));
    }
    if (!v.commands.empty()) line("commands: " + buttonsLine(v.commands));
    // The View only records that this button is shown, so its label is fetched from the tree while
    // drawing.
    if (v.clearShown) line("[c] " + labelOf(part(kClear)));
    for (const auto* box : {&v.messageBox, &v.sizeAlert}) {
        if (!*box) continue;
        line("");
        line("== " + (*box)->title + " ==");
        line((*box)->message);
        line(buttonsLine((*box)->buttons));
    }
    out_ << s << std::flush;
}

// On the first call after setScreen() the older view is a default one, so only fields that differ
// from an empty, hidden screen are written.
void LoadingScreenPresenter::writeChanges(const View& before, const View& now) {
    auto changed = [&](const char* what, const std::string& a, const std::string& b) {
        if (a != b) out_ << what << ": " << b << '\n';
    };
    if (before.uiVisible != now.uiVisible) out_ << "screen: " << (now.uiVisible ? "shown" : "hidden") << '\n';
    changed("info", before.info, now.info);
    changed("second", before.second, now.second);
    changed("package version", before.packVersion, now.packVersion);
    changed("out version", before.outVersion, now.outVersion);
    if (before.percent != now.percent) out_ << "progress: " << now.percent << "%\n";
    auto boxChanged = [&](const char* what, const std::optional<View::Box>& a,
                          const std::optional<View::Box>& b) {
        // Two closed boxes compare equal. Any change inside an open box writes the whole box again
        // on one line.
        if (a == b) return;
        if (b)
            out_ << what << ": " << boxLine(*b) << '\n';
        else
            out_ << what << ": closed\n";
    };
    boxChanged("message box", before.messageBox, now.messageBox);
    boxChanged("size alert", before.sizeAlert, now.sizeAlert);
    if (before.commands != now.commands) out_ << "commands: " << buttonsLine(now.commands) << '\n';
    out_ << std::flush;
}

// Returns the targets for the keys and sets boxOpen to say which key rules apply. With a box open
// the list has exactly two entries, confirm then cancel, and a hidden button is a null entry so
// that cancel stays at index 1. Without a box, hidden commands are left out, which gives the same
// numbering as the commands in read().
std::vector<GameObject*> LoadingScreenPresenter::keyedButtons(bool& boxOpen) const {
    std::vector<GameObject*> buttons;
    boxOpen = true;
    // The size alert is drawn over the message box, so its buttons answer first.
    if (shown(kAlert)) {
        for (const char* b : {"go_alertcr/btn_confirmcr", "go_alertcr/btn_cancelcr"})
            buttons.push_back(shown(b) ? part(b) : nullptr);
        return buttons;
    }
    if (shown(kBox)) {
        for (const char* b : {"FirstAlertBox/btn_rightcr", "FirstAlertBox/btn_leftcr"})
            buttons.push_back(shown(b) ? part(b) : nullptr);
        return buttons;
    }
    boxOpen = false;
    for (const char* command : kCommands)
        if (shown(command)) buttons.push_back(part(command));
    return buttons;
}

// While a box is open, the command digits and c do not reach the buttons behind it. A key whose
// button is hidden gives a null target and returns false.
bool LoadingScreenPresenter::handleKey(int key) {
    if (!screen_) return false;
    bool boxOpen = false;
    std::vector<GameObject*> buttons = keyedButtons(boxOpen);
    GameObject* target = nullptr;
    if (boxOpen) {
        // A terminal in raw mode sends a carriage return for Enter, so both line-end characters
        // confirm.
        if (key == '1' || key == kEnter || key == '\r' || key == 'y' || key == 'Y')
            target = buttons[0];
        else if (key == '2' || key == kEscape || key == 'n' || key == 'N')
            target = buttons[1];
    } else if (key >= '1' && key <= '9') {
        // The digit is turned into an index from 0, so '3' means buttons[2], and digits past the
        // last shown command are ignored.
        const auto index = static_cast<std::size_t>(key - '1');
        if (index < buttons.size()) target = buttons[index];
    } else if ((key == 'c' || key == 'C') && shown(kClear)) {
        target = part(kClear);
    }
    if (!target) return false;
    click(target);
    return true;
}

}  // namespace qelt
