#include "tests/engine/ui/UITestSupport.h"

#include "engine/core/InputDriver.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace qelt::testing {
namespace {

class InputFieldTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Image* box = element("field", nullptr, {0, 0}, {400, 80});
        label = element<Text>("Text", box->transform(), {0, 0}, {380, 60});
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
    EXPECT_EQ(field->caretPosition(), 7) << "positions count UTF-16 units; the emoji is two";
    press(KeyCode::Backspace);
    EXPECT_EQ(field->text(), "Hi 你好") << "backspace removes the whole pair";
    press(KeyCode::LeftArrow);
    type("们");
    EXPECT_EQ(field->text(), "Hi 你们好");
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
    EXPECT_EQ(ends, (std::vector<std::string>{"Hi 大家好"}));
    EXPECT_EQ(changes.back(), "Hi 大家好");

    tap({540, 960});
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
    const Case cases[] = {
        {InputField::ContentType::IntegerNumber, "-12a3-4", "-1234"},
        {InputField::ContentType::DecimalNumber, "3.1.4x", "3.14"},
        {InputField::ContentType::Alphanumeric, "ab_1 C你", "ab1C"},
        {InputField::ContentType::Name, "john o'neil", "John O'neil"},
        {InputField::ContentType::EmailAddress, "a..b@@c.d", "a.b@c.d"},
    };
    for (const Case& c : cases) {
        field->setContentType(c.type);
        field->setText("");
        field->activateInputField();
        type(c.typed);
        EXPECT_EQ(field->text(), c.kept) << c.typed;
        field->deactivateInputField();
    }
    field->setContentType(InputField::ContentType::Password);
    field->setText("");
    field->setCharacterLimit(3);
    field->activateInputField();
    type("ab😀c");
    EXPECT_EQ(field->text(), "abc") << "the emoji's two units do not fit after two letters";
    EXPECT_EQ(label->text(), "***");
    field->onValidateInput = [](const std::string&, int, char16_t c) { return c == u'z' ? u'\0' : c; };
    field->setCharacterLimit(0);
    type("yz");
    EXPECT_EQ(field->text(), "abcy") << "a script's validator replaces the built-in one";
}

}  // namespace
}  // namespace qelt::testing
