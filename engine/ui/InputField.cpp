/*
 * Edits text held as UTF-16 in text_, with caret_ and anchor_ as unit indices whose span is the
 * selection. Key and pointer events change those three while the field is focused, and
 * sendValueChanged refreshes the label and then tells listeners. The label works in whole
 * characters and, for one-line fields, shows only the window drawStart_ to drawEnd_, so positions
 * cross between units and characters through unitToChar and charToUnit. lateUpdate compares the
 * caret with its last drawn state and redraws it through a separate InputFieldCaret, whose mesh
 * comes from populateCaretMesh.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputFieldCaret.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextGenerator.h"

namespace qelt {

namespace {
// First half of a surrogate pair; isLow tests the second. Code points from U+10000 up take both
// halves in UTF-16, so the edits below have to keep them together.
bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::u16string toUtf16(const std::string& utf8) {
    std::u16string out;
    for (char32_t cp : TextGenerator::decodeUtf8(utf8)) {
        // A pair carries the 20 bits left after subtracting 0x10000. U+1F600 leaves 0xF600, whose
        // upper ten bits 0x3D and lower ten 0x200 give D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Joins proper pairs back into one code point. A lone half becomes U+FFFD, still one character,
// which agrees with how unitToChar counts it.
std::string toUtf8(const std::u16string& utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (isHigh(utf16[i]) && i + 1 < utf16.size() && isLow(utf16[i + 1])) {
            cp = 0x10000 + ((static_cast<char32_t>(utf16[i]) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (isHigh(utf16[i]) || isLow(utf16[i])) {
            cp = 0xFFFD;  // a lone half cannot be written as UTF-8
        }
        TextGenerator::appendUtf8(out, cp);
    }
    return out;
}

// The label shows one character per code point (a star per character in password mode), so a
// position in units maps to a character index by counting whole pairs.
int unitToChar(const std::u16string& text, int pos) {
    // Counts every unit except the second half of a pair. For units a, high, low, b, position 3
    // gives 2 and position 4 gives 3; a position past the end counts the whole text.
    int chars = 0;
    for (int i = 0; i < pos && i < static_cast<int>(text.size()); ++i)
        if (!(i > 0 && isLow(text[static_cast<std::size_t>(i)]) &&
              isHigh(text[static_cast<std::size_t>(i - 1)])))
            ++chars;
    return chars;
}

// Inverse of unitToChar that steps over a pair as one character. In a, high, low, b, character 2
// starts at unit 3. An index past the last character gives the text's length, and a negative one
// gives 0.
int charToUnit(const std::u16string& text, int charIndex) {
    int i = 0;
    for (int c = 0; c < charIndex && i < static_cast<int>(text.size()); ++c) {
        const bool pair = isHigh(text[static_cast<std::size_t>(i)]) &&
                          i + 1 < static_cast<int>(text.size()) &&
                          isLow(text[static_cast<std::size_t>(i + 1)]);
        i += pair ? 2 : 1;
    }
    return i;
}

// Decides where selectWordAt stops. In ASCII only letters, digits and underscore belong to a word;
// above it, units do unless excluded as spacing or punctuation. Both halves of a pair pass, so a
// word's edge does not fall inside one.
bool wordUnit(char16_t c) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x3000) return false;
    if (c < 0x80 && !(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z') &&
        c != u'_')
        return false;
    return !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFF01 && c <= 0xFF0F);  // CJK punctuation
}

constexpr double kDoubleTapSeconds = 0.3;

double realNow() {
    return Time::current().realtimeSinceStartup();
}

// Where the caret stands before character `index` of a laid-out text: x, top of its line, height.
struct CaretSpot {
    float x = 0.0f;
    float top = 0.0f;
    float height = 0.0f;
};

float alignedX(const Text& label, const Rect& r) {
    // Alignment values run row by row with three columns each, so the remainder picks left, centre
    // or right, and the quotient in spotOf picks top, middle or bottom. Value 4 is the middle
    // row's centre column: 1 * 0.5 of the width.
    return r.xMin() + static_cast<float>(static_cast<int>(label.alignment()) % 3) * 0.5f * r.width;
}

CaretSpot spotOf(Text& label, const TextGenerator& gen, int index) {
    const Rect r = label.rectTransform() ? label.rectTransform()->rect() : Rect();
    const auto& lines = gen.lines();
    const auto& chars = gen.characters();
    CaretSpot spot;
    // An empty label has no laid-out line to ask, so the caret is placed where the first line
    // would stand under the label's alignment, one font size times line spacing high.
    if (lines.empty()) {
        const float h = static_cast<float>(label.fontSize()) * label.lineSpacing();
        const int row = static_cast<int>(label.alignment()) / 3;
        spot.x = alignedX(label, r);
        spot.top = row == 0 ? r.yMax() : row == 1 ? r.center().y + h * 0.5f : r.yMin() + h;
        spot.height = h;
        return spot;
    }
    const int n = gen.characterCountVisible();
    index = std::clamp(index, 0, n);
    // The last line that starts at or before the index wins, so an index on a wrap point lies at
    // the start of the next line.
    std::size_t li = 0;
    while (li + 1 < lines.size() && lines[li + 1].startCharIdx <= index) ++li;
    const int start = lines[li].startCharIdx;
    const int end = li + 1 < lines.size() ? lines[li + 1].startCharIdx : n;
    spot.top = lines[li].topY;
    spot.height = static_cast<float>(lines[li].height);
    // Normally the caret takes the left edge of the character it precedes. At the line's end there
    // is none, so it takes the right edge of the one before, and on a line without characters the
    // alignment decides.
    if (index < end)
        spot.x = chars[static_cast<std::size_t>(index)].cursorPos.x;
    else if (index > start)
        spot.x = chars[static_cast<std::size_t>(index - 1)].cursorPos.x +
                 chars[static_cast<std::size_t>(index - 1)].charWidth;
    else
        spot.x = alignedX(label, r);
    return spot;
}

bool asciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool asciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
}  // namespace

InputField::~InputField() = default;

std::string InputField::text() const {
    return toUtf8(text_);
}

void InputField::setText(const std::string& value) {
    assign(toUtf16(value), true);
}

void InputField::setTextWithoutNotify(const std::string& value) {
    assign(toUtf16(value), false);
}

// Common path of the text setters and the character limit. It applies only the built-in
// validation, not onValidateInput, and takes the string by value so that setCharacterLimit can
// pass text_ itself.
void InputField::assign(std::u16string value, bool notify) {
    std::u16string accepted;
    if (characterValidation_ == CharacterValidation::None) {
        accepted = std::move(value);
    } else {
        // Each unit is checked against what was accepted so far, and refused ones simply drop out:
        // 1.2.3 under Decimal becomes 1.23.
        for (char16_t c : value)
            if (char16_t v = validate(accepted, static_cast<int>(accepted.size()), c)) accepted.push_back(v);
    }
    if (characterLimit_ > 0 && static_cast<int>(accepted.size()) > characterLimit_) {
        // The limit counts UTF-16 units, so the cut may fall inside a pair; a trailing first half
        // is then dropped. Limit 3 on a, b, high, low leaves just a, b.
        accepted.resize(static_cast<std::size_t>(characterLimit_));
        if (!accepted.empty() && isHigh(accepted.back())) accepted.pop_back();
    }
    if (accepted == text_) return;
    text_ = std::move(accepted);
    // The new text may be shorter, and methods such as backspace and deleteSelection index by
    // these positions without a check of their own.
    caret_ = clampPos(caret_);
    anchor_ = clampPos(anchor_);
    updateLabel();
    if (notify) sendValueChanged();
}

Text* InputField::textComponent() const {
    return textComponent_.get();
}

void InputField::setTextComponent(Text* text) {
    textComponent_ = text;
    // Typed angle brackets are text, not tags; tags would also part characters from positions.
    if (text) text->setSupportRichText(false);
    updateLabel();
}

Graphic* InputField::placeholder() const {
    return placeholder_.get();
}

void InputField::setPlaceholder(Graphic* graphic) {
    placeholder_ = graphic;
    updateLabel();
}

void InputField::setContentType(ContentType type) {
    contentType_ = type;
    switch (type) {
        case ContentType::Standard:
            inputType_ = InputType::Standard;
            characterValidation_ = CharacterValidation::None;
            break;
        case ContentType::Autocorrected:
            inputType_ = InputType::AutoCorrect;
            characterValidation_ = CharacterValidation::None;
            break;
        case ContentType::IntegerNumber:
            inputType_ = InputType::Standard;
            characterValidation_ = CharacterValidation::Integer;
            break;
        case ContentType::DecimalNumber:
            inputType_ = InputType::Standard;
            characterValidation_ = CharacterValidation::Decimal;
            break;
        case ContentType::Alphanumeric:
            inputType_ = InputType::Standard;
            characterValidation_ = CharacterValidation::Alphanumeric;
            break;
        case ContentType::Name:
            inputType_ = InputType::Standard;
            characterValidation_ = CharacterValidation::Name;
            break;
        case ContentType::EmailAddress:
            inputType_ = InputType::Standard;
            characterValidation_ = CharacterValidation::EmailAddress;
            break;
        case ContentType::Password:
            inputType_ = InputType::Password;
            characterValidation_ = CharacterValidation::None;
            break;
        case ContentType::Pin:
            inputType_ = InputType::Password;
            characterValidation_ = CharacterValidation::Integer;
            break;
        case ContentType::Custom:
            break;
    }
    // Number, alphanumeric, name, e-mail and pin types force a single line; the types excluded
    // here keep the current line type.
    if (type != ContentType::Custom && type != ContentType::Standard && type != ContentType::Autocorrected &&
        type != ContentType::Password)
        lineType_ = LineType::SingleLine;
    updateLabel();
}

void InputField::setCharacterLimit(int limit) {
    characterLimit_ = std::max(0, limit);
    // Runs the held text through assign again, so that lowering the limit cuts it at once; 0
    // stands for no limit.
    assign(text_, true);
}

int InputField::clampPos(int pos) const {
    return std::clamp(pos, 0, static_cast<int>(text_.size()));
}

void InputField::setCaretPosition(int pos) {
    caret_ = anchor_ = clampPos(pos);
}

void InputField::setSelectionAnchorPosition(int pos) {
    anchor_ = clampPos(pos);
}

std::string InputField::selectedText() const {
    const int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    return toUtf8(text_.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
}

void InputField::selectAll() {
    anchor_ = 0;
    caret_ = static_cast<int>(text_.size());
}

// Returns the unit to insert, possibly changed, or 0 to refuse it. text is the content without the
// selected part and pos is the index where ch would go, so its neighbours are text[pos - 1] and
// text[pos].
char16_t InputField::validate(const std::u16string& text, int pos, char16_t ch) const {
    if (characterValidation_ == CharacterValidation::None) return ch;
    const bool hasMinus = !text.empty() && text[0] == u'-';
    const bool caretAfterMinus = hasMinus && pos == 0 && anchor_ == caret_;
    switch (characterValidation_) {
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            if (caretAfterMinus) return 0;  // nothing goes in front of the sign
            if (asciiDigit(ch)) return ch;
            if (ch == u'-' && pos == 0 && !hasMinus) return ch;
            // Either mark may separate the decimals, but only one of the two can be present: after
            // 1,5 a point is refused.
            if (characterValidation_ == CharacterValidation::Decimal && (ch == u'.' || ch == u',') &&
                text.find(u'.') == std::u16string::npos && text.find(u',') == std::u16string::npos)
                return ch;
            return 0;
        }
        case CharacterValidation::Alphanumeric:
            return asciiLetter(ch) || asciiDigit(ch) ? ch : 0;
        case CharacterValidation::Name: {
            // The start of the text counts as following a space, so the first letter becomes a
            // capital: jOHN turns into John. A capital after an apostrophe is left alone, as in
            // O'Neil.
            const char16_t prev = pos > 0 ? text[static_cast<std::size_t>(pos - 1)] : u' ';
            if (asciiLetter(ch) || ch > 0x7F) {
                if (isHigh(ch) || isLow(ch)) return 0;
                // Each word starts with a capital, the rest are small.
                if (ch >= u'a' && ch <= u'z' && prev == u' ') return static_cast<char16_t>(ch - u'a' + u'A');
                if (ch >= u'A' && ch <= u'Z' && prev != u' ' && prev != u'\'')
                    return static_cast<char16_t>(ch - u'A' + u'a');
                return ch;
            }
            if ((ch == u' ' || ch == u'\'') && prev != u' ' && prev != u'\'' && pos > 0) return ch;
            return 0;
        }
        case CharacterValidation::EmailAddress: {
            if (asciiLetter(ch) || asciiDigit(ch)) return ch;
            if (ch == u'@') return text.find(u'@') == std::u16string::npos ? ch : 0;
            static const std::u16string allowed = u"!#$%&'*+-/=?^_`{|}~";
            if (allowed.find(ch) != std::u16string::npos) return ch;
            if (ch == u'.') {
                // The values used at the text's ends only need to differ from a dot. In a.b
                // another dot is refused on either side of the first one.
                const char16_t prev = pos > 0 ? text[static_cast<std::size_t>(pos - 1)] : u' ';
                const char16_t next =
                    pos < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(pos)] : u'\n';
                return prev != u'.' && next != u'.' ? ch : 0;
            }
            return 0;
        }
        case CharacterValidation::None:
            break;
    }
    return ch;
}

char16_t InputField::runValidator(const std::u16string& text, int pos, char16_t ch) const {
    // A callback replaces the built-in rules for typed characters; assign does not come through
    // here.
    if (onValidateInput) return onValidateInput(toUtf8(text), pos, ch);
    return validate(text, pos, ch);
}

// Replaces the selection with one character, all or nothing: the work happens on copies and text_
// changes only after the last check, so a refusal keeps the selection too. The caller has to send
// the change event when this returns true.
bool InputField::insertCodePoint(char32_t cp) {
    if (readOnly) return false;
    if (cp == U'\r' || cp == U'\n') {
        if (lineType_ != LineType::MultiLineNewline) return false;
        cp = U'\n';
    } else if (cp < 0x20 || cp == 0x7F) {
        return false;
    }
    std::u16string units;
    if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        units = {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    } else {
        units = {static_cast<char16_t>(cp)};
    }
    const int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    std::u16string base = text_;
    base.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    // The selection is already gone from base, so replacing text works at the limit: five units of
    // five with two selected leave room for two.
    if (characterLimit_ > 0 && static_cast<int>(base.size() + units.size()) > characterLimit_) return false;
    std::u16string accepted;
    std::u16string probe = base;
    for (char16_t u : units) {
        const char16_t v = runValidator(probe, a + static_cast<int>(accepted.size()), u);
        if (v == 0) return false;  // half a character never enters
        accepted.push_back(v);
        // The second half of a pair is checked against a text that already holds the first, at the
        // position after it.
        probe.insert(static_cast<std::size_t>(a) + accepted.size() - 1, 1, v);
    }
    // A validator may return other units than it was given, so the result is checked again for
    // being one whole pair or one ordinary unit.
    if (accepted.size() == 2 && !(isHigh(accepted[0]) && isLow(accepted[1]))) return false;
    if (accepted.size() == 1 && (isHigh(accepted[0]) || isLow(accepted[0]))) return false;
    text_ = std::move(base);
    text_.insert(static_cast<std::size_t>(a), accepted);
    caret_ = anchor_ = a + static_cast<int>(accepted.size());
    return true;
}

void InputField::deleteSelection() {
    const int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    text_.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    caret_ = anchor_ = a;
}

void InputField::backspace() {
    if (readOnly) return;
    if (anchor_ != caret_) {
        deleteSelection();
    } else if (caret_ > 0) {
        // Takes a whole pair when the caret stands behind one. With units a, high, low and the
        // caret at 3, from goes from 2 to 1 and two units are erased.
        int from = caret_ - 1;
        if (from > 0 && isLow(text_[static_cast<std::size_t>(from)]) &&
            isHigh(text_[static_cast<std::size_t>(from - 1)]))
            --from;
        text_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(caret_ - from));
        caret_ = anchor_ = from;
    } else {
        return;
    }
    sendValueChanged();
}

void InputField::forwardDelete() {
    if (readOnly) return;
    if (anchor_ != caret_) {
        deleteSelection();
    } else if (caret_ < static_cast<int>(text_.size())) {
        // Only text after the caret goes, so caret_ and anchor_ stay as they are; a pair counts as
        // one character here too.
        int to = caret_ + 1;
        if (to < static_cast<int>(text_.size()) && isHigh(text_[static_cast<std::size_t>(caret_)]) &&
            isLow(text_[static_cast<std::size_t>(to)]))
            ++to;
        text_.erase(static_cast<std::size_t>(caret_), static_cast<std::size_t>(to - caret_));
    } else {
        return;
    }
    sendValueChanged();
}

void InputField::moveCaret(int direction, bool extend) {
    // Without extend a selection collapses to its edge in the direction of travel and the caret
    // goes no further: from 2..5, left gives 2 and right gives 5.
    if (!extend && anchor_ != caret_) {
        caret_ = anchor_ = direction < 0 ? std::min(anchor_, caret_) : std::max(anchor_, caret_);
        return;
    }
    int pos = caret_ + direction;
    // Whole characters only: never stop between the two halves of a pair.
    if (pos > 0 && pos < static_cast<int>(text_.size()) && isLow(text_[static_cast<std::size_t>(pos)]) &&
        isHigh(text_[static_cast<std::size_t>(pos - 1)]))
        pos += direction;
    caret_ = clampPos(pos);
    if (!extend) anchor_ = caret_;
}

void InputField::sendValueChanged() {
    // The label comes first, so that listeners find it already up to date.
    updateLabel();
    onValueChanged.invoke(text());
}

void InputField::updateLabel() {
    if (Text* label = textComponent_.get()) {
        // Decoded to code points so that one element is one shown character. Masking replaces
        // elements without changing their number, so the positions from unitToChar still hold.
        std::u32string shown = TextGenerator::decodeUtf8(toUtf8(text_));
        if (inputType_ == InputType::Password) std::fill(shown.begin(), shown.end(), char32_t(asteriskChar));
        updateDrawRange(*label, shown);
        std::string visible;
        for (int i = drawStart_; i < drawEnd_; ++i) TextGenerator::appendUtf8(visible, shown[std::size_t(i)]);
        label->setText(std::move(visible));
    }
    if (Graphic* p = placeholder_.get()) p->setEnabled(text_.empty());
    if (InputFieldCaret* c = caretGraphic_.get()) c->setVerticesDirty();
}

// Chooses which characters a one-line label shows. While the field is focused it starts from the
// previous window, so the text scrolls only as the caret requires. Multi-line fields, and labels
// without a rect transform, show everything.
void InputField::updateDrawRange(Text& label, const std::u32string& shown) {
    const int n = static_cast<int>(shown.size());
    RectTransform* rt = label.rectTransform();
    if (multiLine() || !rt) {
        drawStart_ = 0;
        drawEnd_ = n;
        return;
    }
    const Vector2 extents = rt->rect().size();
    // Remembered so that lateUpdate can tell when layout has changed the width.
    drawWidth_ = extents.x;
    TextGenerationSettings settings = label.getGenerationSettings(extents);
    // Measured without wrapping or cutting, since the widths of hidden characters are needed as
    // well.
    settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    std::string all;
    for (char32_t cp : shown) TextGenerator::appendUtf8(all, cp);
    measure_.populate(all, settings);
    const auto& chars = measure_.characters();
    const int count = std::min(n, static_cast<int>(chars.size()));
    auto widthOf = [&](int i) { return chars[static_cast<std::size_t>(i)].charWidth; };
    // The same tolerance as the line breaker, so a window that fits here stays one line there.
    auto fits = [&](float width) { return width <= extents.x + 1e-3f; };
    // Without focus the text shows from its start.
    const int caret = focused_ ? std::min(unitToChar(text_, caret_), count) : 0;
    if (!focused_) drawStart_ = drawEnd_ = 0;
    drawStart_ = std::clamp(drawStart_, 0, count);
    drawEnd_ = std::clamp(drawEnd_, drawStart_, count);
    float width = 0.0f;
    // With characters 10 wide and room for 50, moving the caret from window 0..5 to 6 gives 1..6.
    // The second condition refills the window after a deletion at the end, when hidden text on the
    // left can come back in.
    if (caret > drawEnd_ || (caret == drawEnd_ && drawStart_ > 0)) {
        // The caret is past the right edge (or at it with text hidden on the left): the window
        // ends at the caret and takes as much before it as fits.
        drawStart_ = drawEnd_ = caret;
        while (drawStart_ > 0 && fits(width + widthOf(drawStart_ - 1))) width += widthOf(--drawStart_);
    } else {
        // The start moves only if the caret lies before it; the loop below then fills the window
        // to the right.
        drawStart_ = std::min(drawStart_, caret);
        drawEnd_ = drawStart_;
    }
    while (drawEnd_ < count && fits(width + widthOf(drawEnd_))) width += widthOf(drawEnd_++);
}

void InputField::activateInputField() {
    if (focused_ || !isActiveAndEnabled() || !isInteractable()) return;
    // Set before the selection request below: OnSelect calls this method again, and the test above
    // then stops it.
    focused_ = true;
    originalText_ = text_;
    selectAll();
    ensureCaret();
    caretChanged();
    // Typed text reaches the selected object only.
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() != gameObject())
        es->setSelectedGameObject(gameObject());
}

void InputField::deactivateInputField() {
    // Makes onEndEdit fire once per edit, though Return, Escape, deselection and disabling can
    // lead here one after another.
    if (!focused_) return;
    focused_ = false;
    dragging_ = false;
    anchor_ = caret_;
    caretChanged();
    onEndEdit.invoke(text());
}

// Runs the frame's keys in a fixed order: Escape and a submitting Return end the edit and skip the
// rest, then the editing keys act, and typed characters are inserted last.
void InputField::OnUpdateSelected(const std::shared_ptr<BaseEventData>& eventData) {
    if (!focused_) return;
    // The keys are the field's while it edits: no submit or move event for them.
    eventData->use();
    const Input& in = Input::current();
    const bool shift = in.getKey(KeyCode::LeftShift) || in.getKey(KeyCode::RightShift);
    const bool ctrl = in.getKey(KeyCode::LeftControl) || in.getKey(KeyCode::RightControl);
    if (in.getKeyDown(KeyCode::Escape)) {
        if (restoreOriginalTextOnEscape && text_ != originalText_) {
            text_ = originalText_;
            caret_ = anchor_ = clampPos(caret_);
            sendValueChanged();
        }
        deactivateInputField();
        return;
    }
    // Submits in the single-line and multi-line-submit modes; onSubmit is raised before onEndEdit.
    if (in.getKeyDown(KeyCode::Return) && lineType_ != LineType::MultiLineNewline) {
        onSubmit.invoke(text());
        deactivateInputField();
        return;
    }
    if (in.getKeyDown(KeyCode::Backspace)) backspace();
    if (in.getKeyDown(KeyCode::Delete)) forwardDelete();
    if (in.getKeyDown(KeyCode::LeftArrow)) moveCaret(-1, shift);
    if (in.getKeyDown(KeyCode::RightArrow)) moveCaret(1, shift);
    if (ctrl && in.getKeyDown(KeyCode::A)) selectAll();
    if (in.getKeyDown(KeyCode::Return) && lineType_ == LineType::MultiLineNewline && insertCodePoint(U'\n'))
        sendValueChanged();
    bool changed = false;
    for (char32_t cp : TextGenerator::decodeUtf8(in.inputString())) {
        if (cp == U'\b' || cp == U'\r' || cp == U'\n') continue;  // the key events carry these
        if (insertCodePoint(cp)) changed = true;
    }
    if (changed) sendValueChanged();
}

void InputField::OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button != PointerEventData::InputButton::Left) return;
    activateInputField();
}

void InputField::OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button != PointerEventData::InputButton::Left) return;
    const bool hadFocus = focused_;
    // Selecting the field focuses it (the whole text selected); a press on a focused field
    // places the caret under the finger instead.
    Selectable::OnPointerDown(eventData);
    pressPos_ = positionAtScreenPoint(eventData->position);
    // A press that brought the focus leaves the whole text selected, and a negative position means
    // the point could not be mapped to the label.
    if (!hadFocus || !focused_ || pressPos_ < 0) return;
    // A touch's event data lives for one touch only, so the field tells a second tap itself: a
    // press soon after the last one, near it.
    const double now = realNow();
    const bool secondTap = now - lastPressTime_ < kDoubleTapSeconds &&
                           (eventData->position - lastPressPoint_).magnitude() < 20.0f;
    // Going back to -1 puts the next press at least a second away from this one, so a third quick
    // tap places the caret rather than selecting the word again.
    lastPressTime_ = secondTap ? -1.0 : now;
    lastPressPoint_ = eventData->position;
    if (secondTap)
        selectWordAt(pressPos_);
    else
        caret_ = anchor_ = pressPos_;
}

void InputField::OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button != PointerEventData::InputButton::Left || !focused_ || !isInteractable()) return;
    dragging_ = true;
    // The pointer may already have moved by the time a drag begins, so the selection is anchored
    // at the point of the press.
    if (const int from = positionAtScreenPoint(eventData->pressPosition); from >= 0) anchor_ = from;
    OnDrag(eventData);
}

void InputField::OnDrag(const std::shared_ptr<PointerEventData>& eventData) {
    if (!dragging_ || !focused_) return;
    Vector2 local;
    if (!labelPoint(eventData->position, local)) return;
    // A finger past either end of a one-line field selects on into the hidden text, a character
    // per move, and the window scrolls after it.
    const Rect r = textComponent_->rectTransform()->rect();
    const int shown = unitToChar(text_, static_cast<int>(text_.size()));
    // With window 3..8 a finger past the left edge puts the caret at character 2; the redraw then
    // starts the window at 2 and the next move reaches 1.
    if (!multiLine() && local.x < r.xMin() && drawStart_ > 0)
        caret_ = charToUnit(text_, drawStart_ - 1);
    else if (!multiLine() && local.x > r.xMax() && drawEnd_ < shown)
        caret_ = charToUnit(text_, drawEnd_ + 1);
    else
        caret_ = characterIndexFromPosition(local);
}

void InputField::OnEndDrag(const std::shared_ptr<PointerEventData>&) {
    dragging_ = false;
}

bool InputField::labelPoint(const Vector2& screenPoint, Vector2& local) const {
    Text* label = textComponent_.get();
    return label && label->rectTransform() &&
           RectTransformUtility::screenPointToLocalPointInRectangle(*label->rectTransform(), screenPoint,
                                                                    local);
}

// Returns -1 when the point cannot be mapped, which callers test for, as 0 is a real position.
int InputField::positionAtScreenPoint(const Vector2& screenPoint) {
    Vector2 local;
    return labelPoint(screenPoint, local) ? characterIndexFromPosition(local) : -1;
}

// Takes a point in the label's local space and returns a unit index into text_. Only the shown
// window is searched, so the index found in the label is shifted by drawStart_ before it is
// converted.
int InputField::characterIndexFromPosition(const Vector2& localPoint) {
    Text* label = textComponent_.get();
    if (!label) return 0;
    const TextGenerator& gen = label->cachedTextGenerator();
    const auto& lines = gen.lines();
    const auto& chars = gen.characters();
    const int n = gen.characterCountVisible();
    if (lines.empty() || n == 0) return charToUnit(text_, drawStart_);
    // The line under the point (the first or last beyond the text), then the nearest gap on it.
    std::size_t li = 0;
    // y grows upwards, so a line's lower edge is topY minus its height; the search stops on the
    // last line for points below the text.
    while (li + 1 < lines.size() && localPoint.y < lines[li].topY - static_cast<float>(lines[li].height))
        ++li;
    const int start = lines[li].startCharIdx;
    const int end = li + 1 < lines.size() ? lines[li + 1].startCharIdx : n;
    int index = end;
    for (int k = start; k < end; ++k) {
        const UICharInfo& c = chars[static_cast<std::size_t>(k)];
        const char32_t cp = gen.characterCodePoint(k);
        // The middle of a character splits it: at x 10 and width 8, a point at 13 falls before it
        // and one at 15 after. A line break ends the search, so the caret stays on the line that
        // was hit.
        if (cp == U'\n' || cp == U'\r' || localPoint.x < c.cursorPos.x + c.charWidth * 0.5f) {
            index = k;
            break;
        }
    }
    return charToUnit(text_, drawStart_ + index);
}

// Grows outwards from pos in both directions. In ab cd, position 4 selects 3 to 5; between two
// units that belong to no word both ends stay at pos and the selection is empty.
void InputField::selectWordAt(int pos) {
    pos = clampPos(pos);
    int a = pos, b = pos;
    while (a > 0 && wordUnit(text_[static_cast<std::size_t>(a - 1)])) --a;
    while (b < static_cast<int>(text_.size()) && wordUnit(text_[static_cast<std::size_t>(b)])) ++b;
    anchor_ = a;
    caret_ = b;
}

bool InputField::caretVisible() const {
    if (!focused_ || anchor_ != caret_) return false;
    // The caret shows for the first half of each period: a rate of 2 gives a period of half a
    // second, with the caret on for its first quarter second. A rate of 0 or less keeps it steady.
    if (caretBlinkRate <= 0.0f) return true;
    const double period = 1.0 / static_cast<double>(caretBlinkRate);
    return std::fmod(realNow() - blinkStart_, period) < period * 0.5;
}

void InputField::caretChanged() {
    updateLabel();  // the shown window follows the caret
    // Restarting the blink makes the caret visible straight after it moves. The drawn copies tell
    // lateUpdate that this state has been dealt with.
    blinkStart_ = realNow();
    drawnCaret_ = caret_;
    drawnAnchor_ = anchor_;
    caretShown_ = caretVisible();
    if (InputFieldCaret* c = caretGraphic_.get()) c->setVerticesDirty();
}

// Creates the caret object on first focus, as a sibling of the label with the same anchors, pivot,
// position and size; later calls return at once.
void InputField::ensureCaret() {
    if (caretGraphic_ || !textComponent_) return;
    Text* label = textComponent_.get();
    RectTransform* lt = label->rectTransform();
    if (!lt) return;
    GameObject* go = GameObject::createWithRectTransform(gameObject()->name() + " Input Caret", lt->parent());
    auto* rt = dynamic_cast<RectTransform*>(go->transform());
    rt->setAnchorMin(lt->anchorMin());
    rt->setAnchorMax(lt->anchorMax());
    rt->setPivot(lt->pivot());
    rt->setAnchoredPosition(lt->anchoredPosition());
    rt->setSizeDelta(lt->sizeDelta());
    // Just before the text: the highlight lies under the glyphs.
    rt->setSiblingIndex(lt->siblingIndex());
    go->setLayer(label->gameObject()->layer());
    // A layout group around the text must not count or move it.
    go->addComponent<LayoutElement>()->setIgnoreLayout(true);
    auto* caret = go->addComponent<InputFieldCaret>();
    caret->setField(this);
    caretGraphic_ = caret;
}

// Draws either the blinking caret or the selection's rectangles, working from the label's
// generator, which knows just the shown window; hence drawStart_ is subtracted from the character
// indices.
void InputField::populateCaretMesh(VertexHelper& helper, const InputFieldCaret& caret) {
    Text* label = textComponent_.get();
    if (!focused_ || !label || !label->rectTransform()) return;
    const TextGenerator& gen = label->cachedTextGenerator();
    Transform* from = label->transform();
    Transform* to = caret.transform();
    auto quad = [&](float x0, float y0, float x1, float y1, const Color& colour) {
        const Color32 c = colour.toColor32();
        const int s = helper.currentVertCount();
        // Goes through world space because the caret's object has a transform of its own, which
        // need not match the label's later on.
        helper.addVert(to->inverseTransformPoint(from->transformPoint(Vector3(x0, y0, 0.0f))), c, Vector4());
        helper.addVert(to->inverseTransformPoint(from->transformPoint(Vector3(x0, y1, 0.0f))), c, Vector4());
        helper.addVert(to->inverseTransformPoint(from->transformPoint(Vector3(x1, y1, 0.0f))), c, Vector4());
        helper.addVert(to->inverseTransformPoint(from->transformPoint(Vector3(x1, y0, 0.0f))), c, Vector4());
        helper.addTriangle(s, s + 1, s + 2);
        helper.addTriangle(s + 2, s + 3, s);
    };
    if (anchor_ == caret_) {
        if (!caretVisible()) return;
        const CaretSpot at = spotOf(*label, gen, unitToChar(text_, caret_) - drawStart_);
        // The spot gives the top of the line, so the caret extends down from it; a width below 1
        // is drawn as 1.
        quad(at.x, at.top - at.height, at.x + static_cast<float>(std::max(1, caretWidth)), at.top,
             caretColor);
        return;
    }
    // The selection in the label's characters, cut to the shown window.
    const int visible = gen.characterCountVisible();
    const int a = std::clamp(unitToChar(text_, std::min(anchor_, caret_)) - drawStart_, 0, visible);
    const int b = std::clamp(unitToChar(text_, std::max(anchor_, caret_)) - drawStart_, 0, visible);
    const auto& lines = gen.lines();
    const auto& chars = gen.characters();
    for (std::size_t li = 0; li < lines.size(); ++li) {
        // Cuts the selection to each line. For 2..9 and lines starting at 0, 5 and 10 the pieces
        // are 2..5 and 5..9, and the third line is skipped because its start, 10, lies beyond 9.
        const int start = std::max(a, lines[li].startCharIdx);
        const int end = std::min(b, li + 1 < lines.size() ? lines[li + 1].startCharIdx : b);
        if (start >= end) continue;
        const UICharInfo& last = chars[static_cast<std::size_t>(end - 1)];
        const float top = lines[li].topY;
        quad(chars[static_cast<std::size_t>(start)].cursorPos.x, top - static_cast<float>(lines[li].height),
             last.cursorPos.x + last.charWidth, top, selectionColor);
    }
}

void InputField::lateUpdate() {
    // A label resized by its layout fits its window again.
    if (Text* label = textComponent_.get();
        label && !multiLine() && label->rectTransform() && label->rectTransform()->rect().width != drawWidth_)
        updateLabel();
    // After the frame's events: redraw the caret when it moved or its blink turned.
    if (!caretGraphic_) return;
    // Methods such as selectAll, moveCaret and OnDrag only change the positions and rely on this
    // comparison for the redraw.
    if (caret_ != drawnCaret_ || anchor_ != drawnAnchor_) {
        caretChanged();
    } else if (const bool shown = caretVisible(); shown != caretShown_) {
        caretShown_ = shown;
        caretGraphic_->setVerticesDirty();
    }
}

void InputField::OnSubmit(const std::shared_ptr<BaseEventData>&) {
    // Return while focused is handled with the typed text; from outside it starts editing.
    if (!focused_) activateInputField();
}

void InputField::OnSelect(const std::shared_ptr<BaseEventData>& eventData) {
    Selectable::OnSelect(eventData);
    activateInputField();
}

void InputField::OnDeselect(const std::shared_ptr<BaseEventData>& eventData) {
    // The edit ends first, so onEndEdit runs before the base class handles the deselection.
    deactivateInputField();
    Selectable::OnDeselect(eventData);
}

void InputField::onDisable() {
    // Ends a running edit, so a disabled field does not keep the focus and listeners still get
    // onEndEdit.
    deactivateInputField();
    Selectable::onDisable();
}

void InputField::onDestroy() {
    // The caret object was created under the label's parent and not by this field's own hierarchy,
    // so it is removed here unless it has already been destroyed.
    if (InputFieldCaret* c = caretGraphic_.get(); c && c->gameObject() && !c->gameObject()->isDestroyed())
        destroy(c->gameObject());
}

QELT_REFLECT(InputField) {
    cls.base<Selectable>();
    cls.component();
    cls.enumeration<InputField::ContentType>("ContentType",
                                             {{"Standard", InputField::ContentType::Standard},
                                              {"Autocorrected", InputField::ContentType::Autocorrected},
                                              {"IntegerNumber", InputField::ContentType::IntegerNumber},
                                              {"DecimalNumber", InputField::ContentType::DecimalNumber},
                                              {"Alphanumeric", InputField::ContentType::Alphanumeric},
                                              {"Name", InputField::ContentType::Name},
                                              {"EmailAddress", InputField::ContentType::EmailAddress},
                                              {"Password", InputField::ContentType::Password},
                                              {"Pin", InputField::ContentType::Pin},
                                              {"Custom", InputField::ContentType::Custom}});
    cls.enumeration<InputField::InputType>("InputType", {{"Standard", InputField::InputType::Standard},
                                                         {"AutoCorrect", InputField::InputType::AutoCorrect},
                                                         {"Password", InputField::InputType::Password}});
    cls.enumeration<InputField::CharacterValidation>(
        "CharacterValidation", {{"None", InputField::CharacterValidation::None},
                                {"Integer", InputField::CharacterValidation::Integer},
                                {"Decimal", InputField::CharacterValidation::Decimal},
                                {"Alphanumeric", InputField::CharacterValidation::Alphanumeric},
                                {"Name", InputField::CharacterValidation::Name},
                                {"EmailAddress", InputField::CharacterValidation::EmailAddress}});
    cls.enumeration<InputField::LineType>("LineType",
                                          {{"SingleLine", InputField::LineType::SingleLine},
                                           {"MultiLineSubmit", InputField::LineType::MultiLineSubmit},
                                           {"MultiLineNewline", InputField::LineType::MultiLineNewline}});
    cls.property("text", &InputField::text, &InputField::setText);
    cls.property("textComponent", &InputField::textComponent, &InputField::setTextComponent);
    cls.property("placeholder", &InputField::placeholder, &InputField::setPlaceholder);
    cls.property("contentType", &InputField::contentType, &InputField::setContentType);
    cls.property("characterValidation", &InputField::characterValidation,
                 &InputField::setCharacterValidation);
    cls.property("inputType", &InputField::inputType, &InputField::setInputType);
    cls.property("lineType", &InputField::lineType, &InputField::setLineType);
    // Registered without a setter, so it can only be read, as are isFocused, selectedText and
    // caretVisible.
    cls.property("multiLine", &InputField::multiLine);
    cls.property("characterLimit", &InputField::characterLimit, &InputField::setCharacterLimit);
    cls.field("readOnly", &InputField::readOnly);
    cls.field("restoreOriginalTextOnEscape", &InputField::restoreOriginalTextOnEscape);
    cls.property("isFocused", &InputField::isFocused);
    cls.property("caretPosition", &InputField::caretPosition, &InputField::setCaretPosition);
    cls.property("selectionAnchorPosition", &InputField::selectionAnchorPosition,
                 &InputField::setSelectionAnchorPosition);
    cls.property("selectionFocusPosition", &InputField::selectionFocusPosition,
                 &InputField::setSelectionFocusPosition);
    cls.property("selectedText", &InputField::selectedText);
    cls.field("caretBlinkRate", &InputField::caretBlinkRate);
    cls.field("caretWidth", &InputField::caretWidth);
    cls.field("caretColor", &InputField::caretColor);
    cls.field("selectionColor", &InputField::selectionColor);
    cls.property("caretVisible", &InputField::caretVisible);
    cls.field("onValueChanged", &InputField::onValueChanged);
    cls.field("onEndEdit", &InputField::onEndEdit);
    cls.field("onSubmit", &InputField::onSubmit);
    cls.method("SetTextWithoutNotify", &InputField::setTextWithoutNotify);
    cls.method("ActivateInputField", &InputField::activateInputField);
    cls.method("DeactivateInputField", &InputField::deactivateInputField);
    cls.method("SelectAll", &InputField::selectAll);
    cls.method("OnPointerClick", &InputField::OnPointerClick);
    cls.method("OnSubmit", &InputField::OnSubmit);
    cls.method("OnBeginDrag", &InputField::OnBeginDrag);
    cls.method("OnDrag", &InputField::OnDrag);
    cls.method("OnEndDrag", &InputField::OnEndDrag);
}

}  // namespace qelt
