#pragma once

#include <functional>
#include <string>

#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/TextGenerator.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class InputFieldCaret;
class Text;
class Transform;
class VertexHelper;

// A one- or multi-line text entry. A tap focuses it; while focused it takes the typed text
// (UTF-8, from the input driver) and the editing keys: backspace, delete, left and right (with
// shift to select), ctrl+A, return to submit, escape to cancel. The text is held as UTF-16 code
// units, so positions, the character limit and the per-character validator work on them as the
// usual toolkit does; a character outside the basic plane arrives as two halves and enters only
// when both are accepted. While focused, a press places the caret, a drag selects from the press
// to the finger and a double tap selects a word; the caret blinks on the real-time clock and is
// drawn with the selection highlight by an InputFieldCaret beside the text. A one-line text longer
// than its label shows the window of it that holds the caret, and scrolls as the caret moves.
class InputField : public Selectable,
                   public IUpdateSelectedHandler,
                   public IPointerClickHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public ISubmitHandler {
    QELT_OBJECT(InputField)
public:
    enum class ContentType : int {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9
    };
    enum class InputType : int { Standard = 0, AutoCorrect = 1, Password = 2 };
    enum class CharacterValidation : int {
        None = 0,
        Integer = 1,
        Decimal = 2,
        Alphanumeric = 3,
        Name = 4,
        EmailAddress = 5
    };
    enum class LineType : int { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
    // (text so far, insertion index, added code unit) -> the unit to insert, or 0 to drop it.
    using OnValidateInput = std::function<char16_t(const std::string&, int, char16_t)>;
    using SubmitEvent = UIEvent<std::string>;

    InputField() = default;
    ~InputField() override;

    std::string text() const;
    // Sets the text (cut to the limit, validated per character) and raises onValueChanged.
    void setText(const std::string& value);
    void setTextWithoutNotify(const std::string& value);
    const std::u16string& text16() const noexcept { return text_; }

    Text* textComponent() const;
    void setTextComponent(Text* text);
    Graphic* placeholder() const;
    void setPlaceholder(Graphic* graphic);

    ContentType contentType() const noexcept { return contentType_; }
    void setContentType(ContentType type);
    CharacterValidation characterValidation() const noexcept { return characterValidation_; }
    void setCharacterValidation(CharacterValidation v) {
        characterValidation_ = v;
        contentType_ = ContentType::Custom;
    }
    InputType inputType() const noexcept { return inputType_; }
    void setInputType(InputType v) {
        inputType_ = v;
        contentType_ = ContentType::Custom;
        updateLabel();
    }
    LineType lineType() const noexcept { return lineType_; }
    void setLineType(LineType v) { lineType_ = v; }
    bool multiLine() const noexcept { return lineType_ != LineType::SingleLine; }
    int characterLimit() const noexcept { return characterLimit_; }
    void setCharacterLimit(int limit);
    bool readOnly = false;
    bool restoreOriginalTextOnEscape = true;
    char16_t asteriskChar = u'*';

    bool isFocused() const noexcept { return focused_; }
    void activateInputField();
    void deactivateInputField();

    // Positions in UTF-16 code units; the selection runs between anchor and caret.
    int caretPosition() const noexcept { return caret_; }
    void setCaretPosition(int pos);
    int selectionAnchorPosition() const noexcept { return anchor_; }
    void setSelectionAnchorPosition(int pos);
    int selectionFocusPosition() const noexcept { return caret_; }
    void setSelectionFocusPosition(int pos) { caret_ = clampPos(pos); }
    std::string selectedText() const;
    void selectAll();

    // Blinks per second (0 keeps the caret on), its width in canvas units, and the colours.
    float caretBlinkRate = 0.85f;
    int caretWidth = 1;
    Color caretColor{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    Color selectionColor{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
    // Whether the caret is drawn now (focused, no selection, in the lit half of its blink).
    bool caretVisible() const;
    // The characters (code points) of the text that the label shows now: [start, end).
    int drawStart() const noexcept { return drawStart_; }
    int drawEnd() const noexcept { return drawEnd_; }
    // The position (UTF-16 units) nearest a point in the text component's local space.
    int characterIndexFromPosition(const Vector2& localPoint);
    // The caret quad or the selection quads, in the space of `caret`.
    void populateCaretMesh(VertexHelper& helper, const InputFieldCaret& caret);

    OnValidateInput onValidateInput;
    SubmitEvent onValueChanged;
    SubmitEvent onEndEdit;
    SubmitEvent onSubmit;

    // The built-in check of the character validation: the unit to insert, or 0.
    char16_t validate(const std::u16string& text, int pos, char16_t ch) const;

    void OnUpdateSelected(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnSubmit(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnSelect(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnDeselect(const std::shared_ptr<BaseEventData>& eventData) override;

protected:
    void lateUpdate() override;
    void onDisable() override;
    void onDestroy() override;

private:
    int clampPos(int pos) const;
    // Inserts one typed code point at the caret (replacing the selection) through the validators.
    bool insertCodePoint(char32_t codePoint);
    char16_t runValidator(const std::u16string& text, int pos, char16_t ch) const;
    void deleteSelection();
    void backspace();
    void forwardDelete();
    void moveCaret(int direction, bool extend);
    void sendValueChanged();
    void updateLabel();
    // Moves the shown window of a one-line text so that the caret is inside it.
    void updateDrawRange(Text& label, const std::u32string& shown);
    void assign(std::u16string value, bool notify);
    // A screen point in the text component's local space; false without one.
    bool labelPoint(const Vector2& screenPoint, Vector2& local) const;
    // The position under a screen point, or -1 without a text component.
    int positionAtScreenPoint(const Vector2& screenPoint);
    void selectWordAt(int pos);
    void ensureCaret();
    // Restarts the blink lit and redraws the caret (after any move of caret or selection).
    void caretChanged();

    std::u16string text_;
    std::u16string originalText_;
    Ref<Text> textComponent_;
    Ref<Graphic> placeholder_;
    ContentType contentType_ = ContentType::Standard;
    CharacterValidation characterValidation_ = CharacterValidation::None;
    InputType inputType_ = InputType::Standard;
    LineType lineType_ = LineType::SingleLine;
    int characterLimit_ = 0;
    int caret_ = 0;
    int anchor_ = 0;
    int pressPos_ = -1;
    double lastPressTime_ = -1.0;
    Vector2 lastPressPoint_{};
    bool focused_ = false;
    bool dragging_ = false;
    bool caretShown_ = false;
    double blinkStart_ = 0.0;
    int drawnCaret_ = -1;
    int drawnAnchor_ = -1;
    int drawStart_ = 0;
    int drawEnd_ = 0;
    float drawWidth_ = -1.0f;  // the label width the window was fitted to
    TextGenerator measure_;    // the whole text on one line, for the widths of its characters
    Ref<InputFieldCaret> caretGraphic_;
};

}  // namespace qelt
