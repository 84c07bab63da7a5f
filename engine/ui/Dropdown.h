#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class GameObject;
class Image;
class RectTransform;
class Sprite;
class Text;
class Toggle;

// A button that shows the chosen option and, when tapped, opens a list of all options built from
// its template: the template (inactive, a child of the dropdown) is copied as "Dropdown List",
// and its item (the object with the toggle) is copied once per option, with the option's text
// and image. A full-screen blocker under the list closes it on a tap outside; choosing an item
// sets the value and closes it.
class Dropdown : public Selectable,
                 public IPointerClickHandler,
                 public ISubmitHandler,
                 public ICancelHandler {
    QELT_OBJECT(Dropdown)
public:
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
    };
    using DropdownEvent = UIEvent<int>;

    Dropdown() = default;
    ~Dropdown() override;

    RectTransform* templateRect() const;
    void setTemplate(RectTransform* rect);
    Text* captionText() const;
    void setCaptionText(Text* text);
    Image* captionImage() const;
    void setCaptionImage(Image* image);
    Text* itemText() const;
    void setItemText(Text* text);
    Image* itemImage() const;
    void setItemImage(Image* image);

    std::vector<OptionData> options;
    void addOptions(const std::vector<std::string>& texts);
    void addOptions(const std::vector<OptionData>& entries);
    void clearOptions();

    int value() const noexcept { return value_; }
    // Clamped to the options; raises onValueChanged when it changes.
    void setValue(int value) { set(value, true); }
    void setValueWithoutNotify(int value) { set(value, false); }
    void refreshShownValue();

    bool isExpanded() const;
    GameObject* list() const;
    virtual void show();
    void hide();

    DropdownEvent onValueChanged;
    // Raises onValueChanged with the current value, changed or not.
    void notifyValueChanged() { onValueChanged.invoke(value_); }

    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnSubmit(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnCancel(const std::shared_ptr<BaseEventData>& eventData) override;

protected:
    void onDisable() override;

private:
    void set(int value, bool notify);
    void onSelectItem(Toggle* toggle);
    GameObject* createBlocker(int sortingOrder);

    Ref<RectTransform> template_;
    Ref<Text> captionText_;
    Ref<Image> captionImage_;
    Ref<Text> itemText_;
    Ref<Image> itemImage_;
    Ref<GameObject> list_;
    Ref<GameObject> blocker_;
    int value_ = 0;
};

}  // namespace qelt
