/*
 * Turns queued input events into the per-frame state that the getters read. beginFrame clears the
 * previous frame's edges, then applies the driver's events in order through applyEvent until one
 * is refused, typically because its finger, button or key was already claimed this frame. The
 * refused event and those behind it stay in pending_ for the next frame, so order is kept. Held
 * flags persist across frames, while down and up flags, scroll and text last for one. With
 * simulation on, touches also feed button 0 and the mouse position. The reflection blocks at the
 * end expose the enums, Touch and Input by name.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Engine.h"

namespace qelt {

namespace {
enum Channel : std::int64_t { kTouch = 1, kButton = 2, kKey = 3 };
// Packs kind and id into one number so that finger 0, button 0 and key 0 stay distinct: finger 3
// gives 0x1'00000003, button 0 gives 0x2'00000000. The cast to uint32 keeps a negative id from
// sign-extending over the kind in the upper half.
std::int64_t channel(Channel kind, int id) {
    return (static_cast<std::int64_t>(kind) << 32) | static_cast<std::uint32_t>(id);
}
// Maps the codes 323..329 to buttons 0..6, so Mouse2 (325) gives 2. On false, button is left unset
// and must not be read.
bool mouseKey(KeyCode key, int& button) {
    const int k = static_cast<int>(key);
    const int m0 = static_cast<int>(KeyCode::Mouse0);
    if (k < m0 || k >= m0 + Input::kMouseButtons) return false;
    button = k - m0;
    return true;
}
}  // namespace

Input& Input::current() {
    return Engine::current().input();
}

Touch Input::getTouch(int index) const {
    // The index is a place in touches_, not a finger id, and places shift when finished touches
    // are removed at the next frame.
    if (index < 0 || index >= touchCount()) throw std::out_of_range("Index out of bounds.");
    return touches_[static_cast<std::size_t>(index)];
}

bool Input::getMouseButton(int button) const noexcept {
    return button >= 0 && button < kMouseButtons && buttonHeld_[static_cast<std::size_t>(button)];
}
bool Input::getMouseButtonDown(int button) const noexcept {
    return button >= 0 && button < kMouseButtons && buttonDown_[static_cast<std::size_t>(button)];
}
bool Input::getMouseButtonUp(int button) const noexcept {
    return button >= 0 && button < kMouseButtons && buttonUp_[static_cast<std::size_t>(button)];
}

// Read-only lookup that never inserts, so asking about an untouched key does not grow keys_. Null
// means neither held nor changed this frame.
const Input::KeyState* Input::keyState(KeyCode key) const {
    for (const auto& k : keys_)
        if (k.key == key) return &k;
    return nullptr;
}

// Finds or creates the entry. The pointer is good only until keys_ next grows or is pruned, so use
// it at once.
Input::KeyState* Input::keyState(KeyCode key) {
    for (auto& k : keys_)
        if (k.key == key) return &k;
    keys_.push_back(KeyState{key, false, false, false});
    return &keys_.back();
}

bool Input::getKey(KeyCode key) const noexcept {
    // Mouse key codes are answered from the button arrays, which also makes Mouse0 reflect
    // simulated touches.
    if (int b; mouseKey(key, b)) return getMouseButton(b);
    const KeyState* k = keyState(key);
    return k && k->held;
}
bool Input::getKeyDown(KeyCode key) const noexcept {
    if (int b; mouseKey(key, b)) return getMouseButtonDown(b);
    const KeyState* k = keyState(key);
    return k && k->down;
}
bool Input::getKeyUp(KeyCode key) const noexcept {
    if (int b; mouseKey(key, b)) return getMouseButtonUp(b);
    const KeyState* k = keyState(key);
    return k && k->up;
}

// Counts mouse buttons as keys, so a finger holding simulated button 0 makes this true as well.
bool Input::anyKey() const noexcept {
    for (const auto& k : keys_)
        if (k.held) return true;
    return std::find(buttonHeld_.begin(), buttonHeld_.end(), true) != buttonHeld_.end();
}

bool Input::anyKeyDown() const noexcept {
    for (const auto& k : keys_)
        if (k.down) return true;
    return std::find(buttonDown_.begin(), buttonDown_.end(), true) != buttonDown_.end();
}

// Records an edge only on a real change: a second press of a held button raises no new down flag,
// and a release of an unheld one raises no up flag. Out-of-range buttons are ignored.
void Input::setButton(int button, bool pressed) {
    if (button < 0 || button >= kMouseButtons) return;
    const auto i = static_cast<std::size_t>(button);
    if (buttonHeld_[i] == pressed) return;
    buttonHeld_[i] = pressed;
    (pressed ? buttonDown_ : buttonUp_)[i] = true;
}

// Finished touches stay in touches_ for the frame in which they end, so this can be smaller than
// touchCount().
int Input::activeTouches() const {
    int n = 0;
    for (const auto& t : touches_)
        n += (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) ? 0 : 1;
    return n;
}

// Grants each channel once per frame. The second request is refused, which is what pushes a
// release behind its press into the next frame.
bool Input::claim(std::int64_t ch) {
    if (std::find(channels_.begin(), channels_.end(), ch) != channels_.end()) return false;
    channels_.push_back(ch);
    return true;
}

void Input::beginFrame(float deltaTime) {
    buttonDown_.fill(false);
    buttonUp_.fill(false);
    // Drops keys released earlier, whose up flag has now been visible for a frame. Held keys stay
    // and lose just their edges.
    std::erase_if(keys_, [](const KeyState& k) { return !k.held; });
    for (auto& k : keys_) k.down = k.up = false;
    scrollDelta_ = {};
    inputString_.clear();
    // Touches that ended in the previous frame go now, before new events, so their finger ids can
    // begin again.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_) {
        // Stationary is the default for a surviving touch; a move applied below turns it into
        // Moved. Touches that begin in this frame are added later and keep a deltaTime of 0.
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
        t.deltaTime = deltaTime;
    }

    // New events are appended behind those held over from the previous frame, so the oldest are
    // applied first.
    driver_.takePending(pending_);
    channels_.clear();
    // Stops at the first refusal instead of skipping it. With A down, A up, B down queued, this
    // frame applies A down; A up is refused and B waits behind it, then both are applied in the
    // next frame.
    std::size_t applied = 0;
    while (applied < pending_.size() && applyEvent(pending_[applied])) ++applied;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(applied));
}

// Returns true when the event is consumed, even if it had no effect, and false when it must wait
// for the next frame. A refusal has to come before any state is changed, because the same event is
// applied again later.
bool Input::applyEvent(const InputEvent& e) {
    using Kind = InputEvent::Kind;
    auto findTouch = [this](int id) -> Touch* {
        for (auto& t : touches_)
            if (t.fingerId == id) return &t;
        return nullptr;
    };
    switch (e.kind) {
        case Kind::TouchBegin: {
            if (!claim(channel(kTouch, e.id))) return false;
            // The first finger down also presses button 0, so it needs that channel too. If the
            // button already changed this frame, the touch claim is taken back and the whole event
            // waits.
            if (simulateMouse_ && activeTouches() == 0 && !claim(channel(kButton, 0))) {
                channels_.pop_back();
                return false;
            }
            // A repeated begin for a finger still down replaces its touch, keeping one entry per
            // finger id.
            std::erase_if(touches_, [&](const Touch& t) { return t.fingerId == e.id; });
            Touch t;
            t.fingerId = e.id;
            t.position = t.rawPosition = e.position;
            t.phase = TouchPhase::Began;
            touches_.push_back(t);
            if (simulateMouse_) {
                mousePosition_ = {e.position.x, e.position.y, 0.0f};
                setButton(0, true);
            }
            return true;
        }
        case Kind::TouchMove: {
            Touch* t = findTouch(e.id);
            // A move for an unknown finger is consumed without effect; returning false would hold
            // up the queue.
            if (!t) return true;
            if (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return false;
            // Deltas add up over several moves in one frame: from x 0 to 3 and then 5 gives 3 + 2
            // = 5. rawPosition keeps the starting point.
            t->deltaPosition += e.position - t->position;
            t->position = e.position;
            // A touch that begins and moves in the same frame still reports Began, so its start is
            // not missed.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            if (simulateMouse_) mousePosition_ = {e.position.x, e.position.y, 0.0f};
            return true;
        }
        case Kind::TouchEnd:
        case Kind::TouchCancel: {
            Touch* t = findTouch(e.id);
            if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) return true;
            if (!claim(channel(kTouch, e.id))) return false;
            // Must be computed before the phase changes below. With two fingers down, lifting the
            // first leaves button 0 held; lifting the second releases it.
            const bool lastTouch = activeTouches() == 1;
            if (simulateMouse_ && lastTouch && !claim(channel(kButton, 0))) {
                channels_.pop_back();
                return false;
            }
            t->phase = e.kind == Kind::TouchEnd ? TouchPhase::Ended : TouchPhase::Canceled;
            if (simulateMouse_ && lastTouch) setButton(0, false);
            return true;
        }
        case Kind::MouseMove:
            mousePosition_ = {e.position.x, e.position.y, 0.0f};
            return true;
        case Kind::MouseDown:
        case Kind::MouseUp:
            // The channel is shared by press and release and by simulated touches, so button 0
            // changes at most once per frame whatever the source.
            if (!claim(channel(kButton, e.id))) return false;
            setButton(e.id, e.kind == Kind::MouseDown);
            return true;
        case Kind::Scroll:
            // For scroll events position carries the delta; several in one frame are summed.
            scrollDelta_ += e.position;
            return true;
        case Kind::KeyDown:
        case Kind::KeyUp: {
            if (!claim(channel(kKey, e.id))) return false;
            KeyState* k = keyState(static_cast<KeyCode>(e.id));
            const bool pressed = e.kind == Kind::KeyDown;
            // Repeated key-downs while the key is held set no new down flag, and a key-up for an
            // unheld key sets no up flag.
            if (k->held != pressed) {
                k->held = pressed;
                (pressed ? k->down : k->up) = true;
            }
            return true;
        }
        case Kind::Text:
            inputString_ += e.text;
            return true;
    }
    return true;
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT_ENUM(TouchPhase, "TouchPhase") {
    // Names are paired with values explicitly.
    e.values({{"Began", TouchPhase::Began},
              {"Moved", TouchPhase::Moved},
              {"Stationary", TouchPhase::Stationary},
              {"Ended", TouchPhase::Ended},
              {"Canceled", TouchPhase::Canceled}});
}

QELT_REFLECT_ENUM(TouchType, "TouchType") {
    e.values(
        {{"Direct", TouchType::Direct}, {"Indirect", TouchType::Indirect}, {"Stylus", TouchType::Stylus}});
}

QELT_REFLECT_ENUM(KeyCode, "KeyCode") {
    e.values({{"None", KeyCode::None},
              {"Backspace", KeyCode::Backspace},
              {"Tab", KeyCode::Tab},
              {"Return", KeyCode::Return},
              {"Escape", KeyCode::Escape},
              {"Space", KeyCode::Space},
              {"Delete", KeyCode::Delete},
              {"UpArrow", KeyCode::UpArrow},
              {"DownArrow", KeyCode::DownArrow},
              {"RightArrow", KeyCode::RightArrow},
              {"LeftArrow", KeyCode::LeftArrow},
              {"RightShift", KeyCode::RightShift},
              {"LeftShift", KeyCode::LeftShift},
              {"RightControl", KeyCode::RightControl},
              {"LeftControl", KeyCode::LeftControl},
              {"RightAlt", KeyCode::RightAlt},
              {"LeftAlt", KeyCode::LeftAlt},
              {"Menu", KeyCode::Menu}});
    static const char* const digits[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",
                                         "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};
    // Relies on the digit codes being consecutive: Alpha0 is 48, so i = 7 gives 55, Alpha7. The
    // letter, function key and mouse loops below depend on the same layout, so keep those enum
    // runs unbroken and the arrays in order.
    for (int i = 0; i < 10; ++i)
        e.value(digits[i], static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i));
    static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                          "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int i = 0; i < 26; ++i) e.value(letters[i], static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i));
    static const char* const functions[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                            "F7", "F8", "F9", "F10", "F11", "F12"};
    for (int i = 0; i < 12; ++i)
        e.value(functions[i], static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i));
    static const char* const mouse[] = {"Mouse0", "Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5", "Mouse6"};
    for (int i = 0; i < 7; ++i)
        e.value(mouse[i], static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + i));
}

QELT_REFLECT(Touch) {
    cls.field("fingerId", &Touch::fingerId);
    cls.field("position", &Touch::position);
    cls.field("rawPosition", &Touch::rawPosition);
    cls.field("deltaPosition", &Touch::deltaPosition);
    cls.field("deltaTime", &Touch::deltaTime);
    cls.field("tapCount", &Touch::tapCount);
    cls.field("phase", &Touch::phase);
    cls.field("type", &Touch::type);
    cls.field("pressure", &Touch::pressure);
}

QELT_REFLECT(Input) {
    // Looks up the current Input on each access instead of binding one at registration. Properties
    // given a single lambda have no setter.
    auto in = []() -> Input& { return Input::current(); };
    cls.staticProperty("touchCount", [in] { return in().touchCount(); });
    cls.staticProperty("touchSupported", [in] { return in().touchSupported(); });
    cls.staticProperty(
        "multiTouchEnabled", [in] { return in().multiTouchEnabled(); },
        [in](bool v) { in().setMultiTouchEnabled(v); });
    cls.staticProperty(
        "simulateMouseWithTouches", [in] { return in().simulateMouseWithTouches(); },
        [in](bool v) { in().setSimulateMouseWithTouches(v); });
    cls.staticProperty("mousePresent", [in] { return in().mousePresent(); });
    cls.staticProperty("mousePosition", [in] { return in().mousePosition(); });
    cls.staticProperty("mouseScrollDelta", [in] { return in().mouseScrollDelta(); });
    cls.staticProperty("anyKey", [in] { return in().anyKey(); });
    cls.staticProperty("anyKeyDown", [in] { return in().anyKeyDown(); });
    cls.staticProperty("inputString", [in] { return in().inputString(); });
    cls.staticMethod("GetTouch", [in](int i) { return in().getTouch(i); });
    cls.staticMethod("GetMouseButton", [in](int b) { return in().getMouseButton(b); });
    cls.staticMethod("GetMouseButtonDown", [in](int b) { return in().getMouseButtonDown(b); });
    cls.staticMethod("GetMouseButtonUp", [in](int b) { return in().getMouseButtonUp(b); });
    cls.staticMethod("GetKey", [in](KeyCode k) { return in().getKey(k); });
    cls.staticMethod("GetKeyDown", [in](KeyCode k) { return in().getKeyDown(k); });
    cls.staticMethod("GetKeyUp", [in](KeyCode k) { return in().getKeyUp(k); });
}

}  // namespace qelt
