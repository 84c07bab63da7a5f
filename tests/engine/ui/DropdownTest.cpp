/*
 * Checks a dropdown through taps and setters: options shown as rows, a row chosen, the list closed
 * without a choice, values out of range and a missing template. Both tests use the fixture's
 * scene, and the first also compares the recorded change events with what was tapped.
 */
#include "tests/engine/ui/DropdownFixture.h"

#include "engine/assets/Texture2D.h"
#include "engine/ui/Sprite.h"

namespace qelt::testing {
namespace {

using DropdownTest = DropdownFixture<>;

TEST_F(DropdownTest, TapOpensTheListFromTheTemplateAndChoosingARowSetsTheValue) {
    auto sprite = Sprite::create(std::make_shared<Texture2D>(4, 4, "gem"), Rect(0, 0, 4, 4));
    dropdown->addOptions(
        std::vector<Dropdown::OptionData>{{"剑", nullptr}, {"Shield", sprite}, {"Bow", nullptr}});
    EXPECT_EQ(captionText->text(), "剑");
    // The first option is current as soon as it is added, and its null sprite turns the caption
    // image off.
    EXPECT_FALSE(captionImage->enabled());
    open();
    ASSERT_TRUE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->list()->name(), "Dropdown List");
    EXPECT_EQ(dropdown->list()->parent(), dropdown->gameObject());
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 3u) << "one row per option; the template's item is not among them";
    EXPECT_EQ(shown[1]->transform()->find("Item Label")->gameObject()->getComponent<Text>()->text(),
              "Shield");
    EXPECT_EQ(shown[1]->transform()->find("Item Image")->gameObject()->getComponent<Image>()->sprite(),
              sprite);
    EXPECT_TRUE(shown[0]->getComponent<Toggle>()->isOn());
    EXPECT_FALSE(shown[2]->getComponent<Toggle>()->isOn());
    EXPECT_FALSE(dropdown->templateRect()->gameObject()->activeSelf()) << "the template stays hidden";

    // Row 1 is centred at y 880 - 60 = 820.
    tap(row(1));
    EXPECT_EQ(dropdown->value(), 1);
    EXPECT_EQ(values, (std::vector<int>{1}));
    EXPECT_EQ(captionText->text(), "Shield");
    EXPECT_TRUE(captionImage->enabled());
    EXPECT_FALSE(dropdown->isExpanded());
    // The list object is looked for after a frame has passed, while isExpanded() must be false
    // right after the tap.
    frame();
    EXPECT_EQ(dropdown->gameObject()->transform()->find("Dropdown List"), nullptr);

    open();
    tap({100, 100});
    EXPECT_FALSE(dropdown->isExpanded()) << "a tap outside closes the list";
    EXPECT_EQ(dropdown->value(), 1);
    open();
    // values still holds the single 1 from the first choice, so a repeated event would show up as
    // {1, 1}.
    tap(row(1));
    EXPECT_EQ(values, (std::vector<int>{1})) << "choosing the current row raises no change";
}

TEST_F(DropdownTest, ValueIsClampedToTheOptionsAndABrokenTemplateOpensNothing) {
    dropdown->addOptions(std::vector<std::string>{"a", "b"});
    // Two options allow 0 to 1, so 5 becomes 1 and -3 becomes 0.
    dropdown->setValue(5);
    EXPECT_EQ(dropdown->value(), 1);
    dropdown->setValue(-3);
    EXPECT_EQ(dropdown->value(), 0);
    dropdown->setTemplate(nullptr);
    dropdown->show();
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_TRUE(logged(LogType::Error, "template is not valid"));
}

}  // namespace
}  // namespace qelt::testing
