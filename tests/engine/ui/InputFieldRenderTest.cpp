/*
 * Checks in rendered pixels that an input field's caret appears with focus and vanishes in the
 * dark half of its blink. SetUp builds the canvas, field and label, drawn() renders a frame and
 * reads the screen back, and the test samples points inside and beside the caret before focus,
 * just after it and 0.6 s later.
 */
#include "engine/core/RectTransform.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/ui/UITestSupport.h"

namespace qelt::testing {
namespace {

// A 64 x 64 screen with an empty, focused 60 x 20 field at the centre whose caret is 4 units wide
// and green: the caret stands at the label's left edge (x 4 to 8 on screen).
class InputFieldRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        GameObject* canvasGo = GameObject::createWithRectTransform("Canvas");
        canvasGo->addComponent<Canvas>();
        GameObject* box = GameObject::createWithRectTransform("Field", canvasGo->transform());
        dynamic_cast<RectTransform*>(box->transform())->setSizeDelta({60, 20});
        // The box is fully transparent, so the pixels around the caret stay black.
        box->addComponent<Image>()->setColor(Color(0, 0, 0, 0));
        GameObject* labelGo = GameObject::createWithRectTransform("Text", box->transform());
        // Centred on x 32, a label 56 wide runs from 4 to 60, which puts the caret at 4 to 8.
        dynamic_cast<RectTransform*>(labelGo->transform())->setSizeDelta({56, 16});
        auto* label = labelGo->addComponent<Text>();
        label->setFont(loadDejaVu());
        label->setFontSize(12);
        field = box->addComponent<InputField>();
        field->setTextComponent(label);
        field->caretWidth = 4;
        field->caretColor = Color(0, 1, 0, 1);
    }
    std::shared_ptr<Texture2D> drawn() {
        // The renderer is attached on the first call and kept for later ones. If that fails the
        // result is null, so callers assert on it before reading pixels.
        if (!pass) {
            std::string error;
            pass = SceneRenderer::attach(*engine, &error);
            EXPECT_TRUE(pass) << error;
            if (!pass) return nullptr;
        }
        frame();
        return RenderContext::get()->screen()->readPixels();
    }
    void TearDown() override {
        // The pass is attached to the engine, so it goes before the base class tears down; left to
        // the member's destructor, it would live until after TearDown.
        pass.reset();
        RenderTest::TearDown();
    }

    InputField* field = nullptr;
    std::unique_ptr<SceneRenderer> pass;
};

TEST_F(InputFieldRenderTest, TheCaretIsDrawnAndBlinksOff) {
    requireDevice();
    auto before = drawn();
    ASSERT_TRUE(before);
    EXPECT_TRUE(pixelNear(*before, 6, 28, {0, 0, 0, 255})) << "no caret before focus";
    field->activateInputField();
    auto lit = drawn();
    ASSERT_TRUE(lit);
    EXPECT_TRUE(pixelNear(*lit, 6, 28, {0, 255, 0, 255})) << "the caret at the label's left edge";
    EXPECT_TRUE(pixelNear(*lit, 12, 28, {0, 0, 0, 255})) << "and only 4 wide";
    // 0.6 s outlasts a lit half of about 0.588 s and ends well before the next one at 1.176 s, so
    // the frame that drawn() adds is still dark.
    frame(0.6);
    auto dark = drawn();
    ASSERT_TRUE(dark);
    EXPECT_TRUE(pixelNear(*dark, 6, 28, {0, 0, 0, 255})) << "the dark half of the blink";
}

}  // namespace
}  // namespace qelt::testing
