/*
 * Drives an input field the way a user does, with simulated touches, typed text and keys, and
 * checks the text, caret, selection, events and caret mesh that result. The helpers queue input on
 * the engine's driver and then run frames, since the field reacts while a frame runs. Three kinds
 * of index occur: UTF-16 units for the caret and selection, whole characters for the drawn window,
 * and UTF-8 bytes in std::string. Tests that touch a given character need a real font first, which
 * focusWith() sets.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "engine/core/InputDriver.h"
#include "engine/ui/InputField.h"
#include "engine/ui/InputFieldCaret.h"
#include "engine/ui/Text.h"

namespace qelt::testing {
namespace {

// One field of 400 x 80 at the screen centre, with its value, submit and end events collected in
// order in three vectors.
class InputFieldTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Image* box = element("field", nullptr, {0, 0}, {400, 80});
        label = element<Text>("Text", box->transform(), {0, 0}, {380, 60});
        // Taps must reach the box that carries the field, not the text lying over it.
        label->setRaycastTarget(false);
        field = box->gameObject()->addComponent<InputField>();
        field->setTextComponent(label);
        field->onValueChanged.addListener([this](const std::string& s) { changes.push_back(s); });
        field->onSubmit.addListener([this](const std::string& s) { submits.push_back(s); });
        field->onEndEdit.addListener([this](const std::string& s) { ends.push_back(s); });
    }
    void type(const std::string& text) {
        engine->inputDriver().typeText(text);
        frame();
    }
    void press(KeyCode key) {
        engine->inputDriver().keyPress(key);
        frame();
        frame();
    }

    // The screen point a little inside character k of the label (its left half, mid line).
    Vector2 atChar(int k, float along = 0.25f) {
        // k counts the characters the label shows, which in a scrolled field start at drawStart()
        // and not at the start of the text. The height is the first line's top less half its
        // height, so this fits single-line text. A touch at the default quarter of the width puts
        // the caret before the character, and one at 0.9 puts it after.
        const TextGenerator& gen = label->cachedTextGenerator();
        const UICharInfo& c = gen.characters()[static_cast<std::size_t>(k)];
        const float y = gen.lines()[0].topY - static_cast<float>(gen.lines()[0].height) * 0.5f;
        const Vector3 w =
            label->transform()->transformPoint(Vector3(c.cursorPos.x + c.charWidth * along, y, 0));
        return {w.x, w.y};
    }
    // The caret element's quads in the label's space (the two share one rectangle).
    const UIMesh& caretMesh() {
        // The caret is a separate component below the field; its mesh holds either the blinking
        // caret or the selection highlight.
        InputFieldCaret* caret = field->gameObject()->getComponentInChildren<InputFieldCaret>();
        EXPECT_NE(caret, nullptr);
        return caret->mesh();
    }
    void focusWith(const std::string& text) {
        // The font and size are set before typing so that the generator has character positions
        // for atChar() to read.
        label->setFont(loadDejaVu());
        label->setFontSize(20);
        tap({540, 960});
        type(text);
        frame(0.5);  // the next tap is not a second tap of this one
    }

    InputField* field = nullptr;
    Text* label = nullptr;
    std::vector<std::string> changes, submits, ends;
};

TEST_F(InputFieldTest, TapTypeEditAndSubmitChineseAndEmojiText) {
    type("ignored");
    EXPECT_EQ(field->text(), "") << "an unfocused field takes no text";
    tap({540, 960});
    ASSERT_TRUE(field->isFocused());
    type("Hi 你好");
    type("😀");
    EXPECT_EQ(field->text(), "Hi 你好😀");
    EXPECT_EQ(label->text(), "Hi 你好😀");
    // Three units for "Hi ", two for the Chinese characters and two for the emoji make 7.
    EXPECT_EQ(field->caretPosition(), 7) << "positions count UTF-16 units; the emoji is two";
    press(KeyCode::Backspace);
    EXPECT_EQ(field->text(), "Hi 你好") << "backspace removes the whole pair";
    // The caret goes from 5 to 4, between the two Chinese characters, so the next text is inserted
    // there and not appended.
    press(KeyCode::LeftArrow);
    type("们");
    EXPECT_EQ(field->text(), "Hi 你们好");
    // Shift is held over both arrow presses, so the selection grows from 5 back to 3 and covers
    // the two characters before the caret.
    engine->inputDriver().keyDown(KeyCode::LeftShift);
    press(KeyCode::LeftArrow);
    press(KeyCode::LeftArrow);
    engine->inputDriver().keyUp(KeyCode::LeftShift);
    EXPECT_EQ(field->selectedText(), "你们");
    type("大家");
    EXPECT_EQ(field->text(), "Hi 大家好") << "typing replaces the selection";
    press(KeyCode::Return);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(submits, (std::vector<std::string>{"Hi 大家好"}));
    // Return ends the edit as well as submitting it, so each event is raised exactly once.
    EXPECT_EQ(ends, (std::vector<std::string>{"Hi 大家好"}));
    EXPECT_EQ(changes.back(), "Hi 大家好");

    tap({540, 960});
    // This edit starts from the submitted text, and that is what Escape has to bring back.
    type("x");
    press(KeyCode::Escape);
    EXPECT_EQ(field->text(), "Hi 大家好") << "escape restores the text from before the edit";
    EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFieldTest, ContentTypesValidateEachCharacterAndTheLimitKeepsPairsWhole) {
    struct Case {
        InputField::ContentType type;
        const char* typed;
        const char* kept;
    };
    // Characters that do not fit are dropped one by one while the rest is kept. In "-12a3-4" the
    // first minus stays, but the letter and the later minus go. A second decimal point, a second
    // dot in a row and a second @ are dropped too. A name gets a capital at the start of each
    // word, yet the letter after an apostrophe stays small.
    const Case cases[] = {
        {InputField::ContentType::IntegerNumber, "-12a3-4", "-1234"},
        {InputField::ContentType::DecimalNumber, "3.1.4x", "3.14"},
        {InputField::ContentType::Alphanumeric, "ab_1 C你", "ab1C"},
        {InputField::ContentType::Name, "john o'neil", "John O'neil"},
        {InputField::ContentType::EmailAddress, "a..b@@c.d", "a.b@c.d"},
    };
    for (const Case& c : cases) {
        field->setContentType(c.type);
        // Each case starts from an empty text, as the rules depend on what is already there.
        field->setText("");
        field->activateInputField();
        type(c.typed);
        EXPECT_EQ(field->text(), c.kept) << c.typed;
        field->deactivateInputField();
    }
    field->setContentType(InputField::ContentType::Password);
    field->setText("");
    // After "ab" one unit is left: the emoji needs two and is refused whole, and the "c" behind it
    // still fits.
    field->setCharacterLimit(3);
    field->activateInputField();
    type("ab😀c");
    EXPECT_EQ(field->text(), "abc") << "the emoji's two units do not fit after two letters";
    EXPECT_EQ(label->text(), "***");
    // Returning the null character refuses the input, so "z" is dropped and "y" passes.
    field->onValidateInput = [](const std::string&, int, char16_t c) { return c == u'z' ? u'\0' : c; };
    // With a limit of 0 the fourth character is accepted, so 0 means no limit.
    field->setCharacterLimit(0);
    type("yz");
    EXPECT_EQ(field->text(), "abcy") << "a script's validator replaces the built-in one";
}

TEST_F(InputFieldTest, DraggingTheFingerSelectsFromThePressAndTheHighlightCoversIt) {
    focusWith("hello world");
    const TextGenerator& gen = label->cachedTextGenerator();
    // Character 6 is the "w" of "world"; the press lands in its left half, so the caret goes
    // before it.
    engine->inputDriver().touchBegin(0, atChar(6));
    frame();
    EXPECT_EQ(field->caretPosition(), 6) << "a press on a focused field places the caret";
    // At 0.9 of a character's width the caret falls behind it, so the last move, on character 10,
    // ends the selection at 11.
    engine->inputDriver().touchMove(0, atChar(8, 0.9f));
    frame();
    engine->inputDriver().touchMove(0, atChar(10, 0.9f));
    frame();
    engine->inputDriver().touchEnd(0);
    frame();
    EXPECT_EQ(field->selectedText(), "world");
    EXPECT_EQ(field->selectionAnchorPosition(), 6);

    const UIMesh& mesh = caretMesh();
    ASSERT_EQ(mesh.vertices.size(), 4u) << "one highlight quad for a one-line selection";
    const Color32 highlight = field->selectionColor.toColor32();
    EXPECT_EQ(mesh.vertices[0].color, highlight);
    const UICharInfo& first = gen.characters()[6];
    const UICharInfo& last = gen.characters()[10];
    // Vertex 0 lies on the quad's left side, and vertex 2 is its top right corner.
    EXPECT_NEAR(mesh.vertices[0].position.x, first.cursorPos.x, 1e-3);
    EXPECT_NEAR(mesh.vertices[2].position.x, last.cursorPos.x + last.charWidth, 1e-3);
    EXPECT_NEAR(mesh.vertices[2].position.y, gen.lines()[0].topY, 1e-3);
    InputFieldCaret* caret = field->gameObject()->getComponentInChildren<InputFieldCaret>();
    // A lower depth means drawn earlier, and so beneath the label.
    EXPECT_LT(caret->depth(), label->depth()) << "the highlight is drawn under the glyphs";
    EXPECT_FALSE(caret->raycastTarget());

    // A word by a double tap, in Chinese as well as in Latin text.
    tap(atChar(1));
    // No pause comes between these two taps, which makes them a double tap. The waits of 0.5 s
    // elsewhere keep separate taps from being paired.
    tap(atChar(1));
    EXPECT_EQ(field->selectedText(), "hello");
    frame(0.5);
    tap(atChar(10, 0.9f));
    EXPECT_EQ(field->caretPosition(), 11) << "a tap past the last character puts the caret at the end";
    type(" 你好");
    frame(0.5);
    // The text is now "hello world 你好", with the Chinese characters at 12 and 13; a double tap on
    // the second selects both.
    tap(atChar(13));
    tap(atChar(13));
    EXPECT_EQ(field->selectedText(), "你好");
    frame(0.5);
    tap(atChar(3));
    frame(0.5);
    EXPECT_EQ(field->caretPosition(), 3) << "a single tap only moves the caret";
}

TEST_F(InputFieldTest, TheCaretBlinksOnRealTimeAtItsPosition) {
    focusWith("abc");
    engine->time().setTimeScale(0.0);  // a paused game: the caret keeps blinking
    tap(atChar(2));
    ASSERT_EQ(field->caretPosition(), 2);
    const UIMesh& lit = caretMesh();
    ASSERT_EQ(lit.vertices.size(), 4u);
    EXPECT_EQ(lit.vertices[0].color, field->caretColor.toColor32());
    const float x = label->cachedTextGenerator().characters()[2].cursorPos.x;
    EXPECT_NEAR(lit.vertices[0].position.x, x, 1e-3);
    // The caret is 1 unit wide unless caretWidth is set.
    EXPECT_NEAR(lit.vertices[2].position.x - lit.vertices[0].position.x, 1.0f, 1e-3);
    // 0.85 blinks a second: lit for the first 0.588 s of each 1.176 s.
    frame(0.6);
    EXPECT_FALSE(field->caretVisible());
    EXPECT_TRUE(caretMesh().vertices.empty());
    // Every step of 0.6 s outlasts one half of the blink, so the state flips each time: dark at
    // 0.6 s, lit at 1.2 s (0.024 s into the second period), dark at 1.8 s (0.624 s into it).
    frame(0.6);
    EXPECT_TRUE(field->caretVisible());
    EXPECT_EQ(caretMesh().vertices.size(), 4u);
    frame(0.6);
    EXPECT_FALSE(field->caretVisible());
    type("d");
    EXPECT_TRUE(field->caretVisible()) << "typing restarts the blink lit";
    EXPECT_EQ(caretMesh().vertices.size(), 4u);
    field->deactivateInputField();
    frame();
    EXPECT_TRUE(caretMesh().vertices.empty()) << "no caret without focus";
}

TEST_F(InputFieldTest, ALongLineScrollsSoTheCaretStaysInSight) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    focusWith("😀" + letters);  // the emoji is one character but two units
    // The emoji and 46 letters make 47 characters but 48 units, hence the + 1 wherever a caret
    // position is compared with a character index.
    const int chars = 1 + static_cast<int>(letters.size());
    ASSERT_EQ(field->caretPosition(), chars + 1);
    // Typed past the right edge: the label shows the end of the text, on one line.
    const int start = field->drawStart();
    // A start above 1 means the emoji and at least one letter have scrolled out; the substr
    // offsets below rely on it.
    EXPECT_GT(start, 1);
    EXPECT_EQ(field->drawEnd(), chars);
    // The emoji is character 0, so character start is letters[start - 1]; the letters are ASCII,
    // so bytes and characters agree.
    EXPECT_EQ(label->text(), letters.substr(static_cast<std::size_t>(start - 1)));
    const TextGenerator& gen = label->cachedTextGenerator();
    EXPECT_EQ(gen.lineCount(), 1);
    const Rect box = label->rectTransform()->rect();
    // An empty mesh yields 1e9, which fails the right edge check instead of reading a vertex that
    // is not there.
    auto caretX = [&] {
        const UIMesh& mesh = caretMesh();
        EXPECT_EQ(mesh.vertices.size(), 4u);
        return mesh.vertices.empty() ? 1e9f : mesh.vertices[0].position.x;
    };
    EXPECT_LE(caretX(), box.xMax());
    EXPECT_GT(caretX(), box.center().x) << "the caret sits at the right end of the shown text";

    // A tap on the shown part puts the caret at the character under the finger.
    tap(atChar(3));
    // Shown character 3 is character start + 3 of the whole text, plus one for the emoji's second
    // unit.
    EXPECT_EQ(field->caretPosition(), start + 3 + 1);
    EXPECT_EQ(field->drawStart(), start) << "a caret inside the window does not scroll it";
    EXPECT_NEAR(caretX(), gen.characters()[3].cursorPos.x, 1e-3);

    // Back to the left edge the window stays; one more step scrolls it by one character.
    for (int i = 0; i < 3; ++i) press(KeyCode::LeftArrow);
    EXPECT_EQ(field->drawStart(), start);
    // Three steps brought the caret to the first shown character, so this one has to reveal the
    // character before it.
    press(KeyCode::LeftArrow);
    EXPECT_EQ(field->drawStart(), start - 1);
    EXPECT_EQ(label->text().substr(0, 1), letters.substr(static_cast<std::size_t>(start - 2), 1));
    EXPECT_NEAR(caretX(), label->cachedTextGenerator().characters()[0].cursorPos.x, 1e-3);
    while (field->caretPosition() > 0) press(KeyCode::LeftArrow);
    EXPECT_EQ(field->drawStart(), 0);
    // Eight bytes are the emoji's four in UTF-8 and the four letters after it.
    EXPECT_EQ(label->text().substr(0, 8), "😀abcd");
    EXPECT_LT(field->drawEnd(), chars);

    // A drag out past the right end selects on into the hidden text and scrolls after it.
    const int end = field->drawEnd();
    // Character 2 is "b", behind the emoji and "a", so the selection is anchored at unit 3.
    engine->inputDriver().touchBegin(0, atChar(2));
    frame();
    const Vector3 right = label->transform()->transformPoint(Vector3(box.xMax() + 30.0f, 0, 0));
    for (int i = 0; i < 3; ++i) {
        // Each move goes one unit further out and brings in one more character, so three moves
        // shift the end of the window by three.
        engine->inputDriver().touchMove(0, {right.x + static_cast<float>(i), right.y});
        frame();
    }
    engine->inputDriver().touchEnd(0);
    frame();
    EXPECT_EQ(field->drawEnd(), end + 3);
    EXPECT_EQ(field->selectionAnchorPosition(), 3);
    EXPECT_EQ(field->caretPosition(), end + 3 + 1);
    EXPECT_GT(field->drawStart(), 0);

    // A selection made in the scrolled text is highlighted in the shown part only.
    press(KeyCode::RightArrow);
    engine->inputDriver().keyDown(KeyCode::LeftControl);
    press(KeyCode::A);
    engine->inputDriver().keyUp(KeyCode::LeftControl);
    const UIMesh& mesh = caretMesh();
    // One quad is enough, as the highlight is cut to the shown line; uncut it would reach past the
    // label on the left.
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_GE(mesh.vertices[0].position.x, box.xMin() - 1e-3);
    EXPECT_LE(mesh.vertices[2].position.x, box.xMax() + 1e-3);
    EXPECT_EQ(field->drawEnd(), chars) << "select all puts the caret at the end, in sight";

    // Focus is dropped while the caret is at the end of the text, so the window has to return to 0
    // by itself.
    field->deactivateInputField();
    frame();
    EXPECT_EQ(field->drawStart(), 0) << "without focus the text shows from its start";
    EXPECT_EQ(label->text().substr(0, 8), "😀abcd");
}

}  // namespace
}  // namespace qelt::testing
