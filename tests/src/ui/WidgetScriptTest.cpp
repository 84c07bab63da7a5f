/*
 * Drives UI components from Lua and checks the outcome from C++. The fixture instantiates one JSON
 * template under the test canvas and hands its root to scripts as the global panel. Scripts then
 * fetch components from it, call them and register callbacks, and what they store in globals such
 * as typed and finished is read back through env. Tests step frames between the script and the
 * checks where input, layout or animation has to advance.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "engine/assets/GameObjectTemplate.h"
#include "engine/core/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "lua/LuaEnv.h"
#include "src/ui/AutoSizeGridLayoutGroup.h"
#include "src/ui/DefaultUI.h"
#include "src/ui/TamsuInputField.h"
#include "src/ui/TextGradient.h"
#include "src/ui/UIAnimationHelper.h"
#include "src/ui/UIHostHooks.h"

namespace qelt::testing {
namespace {

// A panel from a template (an input field, a list laid out by lengths, an animation helper) that
// scripts drive through the registry.
constexpr const char* kPanel = R"({
  "name": "Panel", "rect": true, "transform": {"sizeDelta": [600, 800]},
  "components": [{"type": "UIAnimationHelper"}, {"type": "CanvasGroup", "fields": {"alpha": 1}}],
  "children": [
    {"name": "Field", "rect": true, "transform": {"sizeDelta": [400, 80], "anchoredPosition": [0, 200]},
     "components": [{"type": "Image"},
                    {"type": "TamsuInputField", "fields": {"textComponent": {"$ref": "Field/Text", "component": "Text"}}}],
     "children": [{"name": "Text", "rect": true, "transform": {"sizeDelta": [380, 60]},
                   "components": [{"type": "Text", "fields": {"raycastTarget": false}},
                                  {"type": "TextGradient"}]}]},
    {"name": "List", "rect": true, "transform": {"sizeDelta": [100, 300], "anchoredPosition": [0, -200]},
     "components": [{"type": "AutoSizeGridLayoutGroup",
                     "fields": {"CellValueArray": [30, 50], "spacing": [0, 10], "constraint": "FixedColumnCount",
                                "constraintCount": 1}}],
     "children": [{"name": "A", "rect": true}, {"name": "B", "rect": true}]}
  ]
})";

// The Lua state is created with the fixture object, so it exists before SetUp stores the panel in
// it. It is dropped at the start of TearDown, because its globals and callbacks refer to the panel
// and its components.
class WidgetScriptTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        templ = std::make_shared<GameObjectTemplate>("Panel", kPanel);
        panel = templ->instantiate(canvas->transform());
        // A non-null panel alone is not enough: the error text must be empty as well, so a
        // template problem shows here and not in a later script.
        ASSERT_NE(panel, nullptr) << templ->lastError();
        EXPECT_EQ(templ->lastError(), "");
        env->set("panel", panel);
    }
    void TearDown() override {
        env.reset();
        UITest::TearDown();
    }
    std::shared_ptr<GameObjectTemplate> templ;
    GameObject* panel = nullptr;
    std::unique_ptr<lua::LuaEnv> env = std::make_unique<lua::LuaEnv>();
};

TEST_F(WidgetScriptTest, ScriptsFilterTypedTextAndReadTheLayout) {
    env->doString(R"(
        field = panel.transform:Find("Field").gameObject:GetComponent("TamsuInputField")
        field:AddPattern("[0-9]")
        field.onValueChanged:Add(function(s) typed = s end)
        gradient = panel.transform:Find("Field/Text").gameObject:GetComponent("TextGradient")
        gradient:SetTopColor(Color(1, 0, 0, 1))
    )");
    // The field sits 200 above the panel's middle, so this hits its centre when that middle is at
    // (540, 960). The tap has to come first to make the field take the typed text.
    tap({540, 1160});
    engine->inputDriver().typeText("a1😀b名");
    frame();
    // The 1 falls to the pattern the script added. The emoji is dropped too, though the script
    // names no pattern for it, while 名 passes.
    EXPECT_EQ(env->get<std::string>("typed"), "ab名");
    frame();
    // One column puts the two children in two rows, so the length is 30 + 10 + 50 = 90: both cell
    // values and one gap.
    EXPECT_EQ(env->evaluate<double>(R"(
        local grid = panel.transform:Find("List").gameObject:GetComponent("AutoSizeGridLayoutGroup")
        return grid.AllLen)"),
              90.0);
}

TEST_F(WidgetScriptTest, ScriptsBuildAndPlayAnAnimationWhileTheGameIsPaused) {
    // With the time scale at zero, the fade below can only move if the helper runs on unscaled
    // time.
    Time::current().setTimeScale(0.0);
    // AddAction returns the index of the new action in action_list, and playable_list counts from
    // 0, unlike a plain Lua table.
    env->doString(R"(
        helper = panel:GetComponent("UIAnimationHelper")
        helper:AddPlayable()
        local info = helper.playable_list[0]
        info.name = "fade"
        info.last_time = 0.5
        local a = info.action_list[info:AddAction(4)]
        a.bind_obj = panel
        a:SetFArg(1, 0)
        a:SetFArg(2, 1)
        a.last_time = 0.5
        helper:StartPlayWithName("fade", function() finished = true end)
    )");
    auto* group = panel->getComponent<CanvasGroup>();
    // The template starts with alpha 1, so reading 0 before any frame shows that starting the
    // playback applies the first value at once.
    EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
    frame(0.25);
    // 0.25 s of a 0.5 s action is halfway from 0 to 1.
    EXPECT_NEAR(group->alpha(), 0.5f, 1e-4f);
    // The total is now 0.55 s, past the end at 0.5 s, so alpha must stop at exactly 1 and the
    // callback must have fired.
    frame(0.3);
    EXPECT_TRUE(env->get<bool>("finished"));
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
}

TEST_F(WidgetScriptTest, DefaultUIMakesTextsWithTheHostsFonts) {
    auto font = loadDejaVu();
    // Same bytes but a separate Font object, so the pointer comparison below can tell which of the
    // two was chosen.
    auto title = std::make_shared<Font>("Title", Bytes(font->bytes()));
    UIHostHooks::DefaultFont = [font, title](bool isTitle) { return isTitle ? title : font; };
    env->doString(R"(
        label = DefaultUI.CreateTextUnder(panel.transform, 24)
        DefaultUI.SetTextStyle(panel, "#00FF0080", 30, true)
    )");
    // The hook is static and would outlive this test, so it is cleared as soon as the script has
    // used it.
    UIHostHooks::DefaultFont = nullptr;
    Text* label = panel->transform()->find("Text")->gameObject()->getComponent<Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "New Text");
    EXPECT_EQ(label->alignment(), TextAnchor::MiddleCenter);
    EXPECT_EQ(label->gameObject()->layer(), 5);
    EXPECT_FALSE(label->raycastTarget());
    // The label was created at size 24 and the style was set on the panel, so 30 shows that the
    // style reaches texts below it.
    EXPECT_EQ(label->fontSize(), 30);
    EXPECT_EQ(label->font(), title) << "the title font for a title style";
    EXPECT_NEAR(label->color().g, 1.0f, 1e-3f);
    // The last two hex digits are alpha: 0x80 is 128, about 0.502 of 255.
    EXPECT_NEAR(label->color().a, 128.0f / 255.0f, 1e-3f);
    Color c;
    // Names match whatever their case, but only as a whole, and a hex form with five digits is
    // rejected.
    EXPECT_TRUE(DefaultUI::TryParseHtmlString("Red", c));
    EXPECT_FALSE(DefaultUI::TryParseHtmlString("#12345", c));
    EXPECT_FALSE(DefaultUI::TryParseHtmlString("redish", c));
}

}  // namespace
}  // namespace qelt::testing
