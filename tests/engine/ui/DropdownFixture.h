/*
 * Builds the scene that dropdown tests run in: a box with a caption and icon, and under it a
 * template that holds a viewport, a content column and one toggle item. SetUp wires these parts
 * into the dropdown and records its value changes in values. A test then calls open(), reads the
 * shown rows with rows() and taps them at the points row() gives.
 */
#pragma once

#include "tests/engine/ui/UITestSupport.h"

#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace qelt::testing {

// A 300 x 60 dropdown at the screen centre (540, 960) whose list opens below it: row i of the
// open list is centred at (540, 880 - 60 i).
template <class D = Dropdown>
class DropdownFixture : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Image* box = element("Dropdown", nullptr, {0, 0}, {300, 60});
        Text* caption = element<Text>("Label", box->transform(), {0, 0}, {280, 50});
        // Texts and icons are taken out of raycasts so that a tap lands on the box or the row
        // beneath them.
        caption->setRaycastTarget(false);
        Image* captionImage = element("Icon", box->transform(), {120, 0}, {40, 40});
        captionImage->setRaycastTarget(false);
        // The template's top edge is 200 - 150 = 50 below the box centre, at y 910, so a first row
        // 60 high is centred at 880, as row() assumes.
        Image* templ = element("Template", box->transform(), {0, -200}, {300, 300});
        Image* viewport = element("Viewport", templ->transform(), {0, 0}, {300, 300});
        RectTransform* content =
            element("Content", viewport->transform(), {0, 0}, {300, 300})->rectTransform();
        auto* rows = content->gameObject()->addComponent<VerticalLayoutGroup>();
        // Rows keep their own height of 60; a controlled or expanded height could move them away
        // from the points of row().
        rows->setChildControlHeight(false);
        rows->setChildForceExpandHeight(false);
        Image* item = element("Item", content, {0, 0}, {300, 60});
        item->gameObject()->addComponent<Toggle>();
        Text* itemLabel = element<Text>("Item Label", item->transform(), {0, 0}, {280, 50});
        itemLabel->setRaycastTarget(false);
        Image* itemImage = element("Item Image", item->transform(), {120, 0}, {40, 40});
        itemImage->setRaycastTarget(false);
        dropdown = box->gameObject()->template addComponent<D>();
        dropdown->setTemplate(templ->rectTransform());
        dropdown->setCaptionText(caption);
        dropdown->setCaptionImage(captionImage);
        dropdown->setItemText(itemLabel);
        dropdown->setItemImage(itemImage);
        dropdown->onValueChanged.addListener([this](int v) { values.push_back(v); });
        captionText = caption;
        this->captionImage = captionImage;
    }
    static Vector2 row(int i) { return Vector2(540.0f, 880.0f - 60.0f * static_cast<float>(i)); }
    // Opens the list with a tap and lets its rows be laid out.
    void open() {
        tap({540, 960});
        frame();
    }
    std::vector<GameObject*> rows() const {
        std::vector<GameObject*> out;
        if (!dropdown->list()) return out;
        // The path repeats the names SetUp gives the template's parts; if nothing is found there,
        // the result stays empty.
        Transform* content = dropdown->list()->transform()->find("Viewport/Content");
        for (std::size_t i = 0; content && i < content->childCount(); ++i)
            out.push_back(content->getChild(i)->gameObject());
        return out;
    }

    D* dropdown = nullptr;
    Text* captionText = nullptr;
    Image* captionImage = nullptr;
    std::vector<int> values;
};

}  // namespace qelt::testing
