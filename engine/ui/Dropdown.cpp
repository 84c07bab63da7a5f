/*
 * Shows the chosen option in a caption and, when opened, builds a list by cloning a hidden
 * template with one row per option. A transparent blocker covers the canvas just beneath the list
 * and closes it when clicked. A row's toggle leads to onSelectItem, which turns the row's place
 * among its siblings into the value and then hides the list. The list reference doubles as the
 * expanded state: show sets it once the rows are complete, and hide clears it.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/SceneObjectCloner.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace qelt {

namespace {
// The list sorts at this order and its blocker one below, at 29999.
constexpr int kListSortingOrder = 30000;

// The slash path of `target` below `root` ("" for root itself); false when it is not below it.
bool pathBelow(const Transform* root, const Transform* target, std::string& path) {
    path.clear();
    // Builds the path from the target upwards, putting each name in front: a Label inside an Item
    // below the root gives "Item/Label". When false is returned, the path still holds the names
    // collected so far.
    for (const Transform* t = target; t; t = t->parent()) {
        if (t == root) return true;
        path = path.empty() ? t->gameObject()->name() : t->gameObject()->name() + "/" + path;
    }
    return false;
}

// Finds in a copied row the component that matches one in the original item, by following the same
// path of names. Null when there is no original, when it lies outside the item, or when the copy
// has no such object or component.
template <class T>
T* counterpart(const Transform* originalRoot, Transform* copyRoot, T* original) {
    if (!original) return nullptr;
    std::string path;
    if (!pathBelow(originalRoot, original->transform(), path)) return nullptr;
    Transform* t = path.empty() ? copyRoot : copyRoot->find(path);
    return t ? t->gameObject()->template getComponent<T>() : nullptr;
}
}  // namespace

Dropdown::~Dropdown() = default;

RectTransform* Dropdown::templateRect() const {
    return template_.get();
}
void Dropdown::setTemplate(RectTransform* rect) {
    template_ = rect;
    // The template serves only as a model and stays hidden; show activates its copy instead.
    if (rect) rect->gameObject()->setActive(false);
}
Text* Dropdown::captionText() const {
    return captionText_.get();
}
void Dropdown::setCaptionText(Text* text) {
    captionText_ = text;
    refreshShownValue();
}
Image* Dropdown::captionImage() const {
    return captionImage_.get();
}
void Dropdown::setCaptionImage(Image* image) {
    captionImage_ = image;
    refreshShownValue();
}
Text* Dropdown::itemText() const {
    return itemText_.get();
}
// Read while the rows are built, so a change shows the next time the list opens.
void Dropdown::setItemText(Text* text) {
    itemText_ = text;
}
Image* Dropdown::itemImage() const {
    return itemImage_.get();
}
void Dropdown::setItemImage(Image* image) {
    itemImage_ = image;
}
GameObject* Dropdown::list() const {
    return list_.get();
}

bool Dropdown::isExpanded() const {
    return list_.get() != nullptr;
}

void Dropdown::addOptions(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) options.push_back(OptionData{t, nullptr});
    refreshShownValue();
}

void Dropdown::addOptions(const std::vector<OptionData>& entries) {
    options.insert(options.end(), entries.begin(), entries.end());
    refreshShownValue();
}

// Resets the value directly, so onValueChanged is not raised.
void Dropdown::clearOptions() {
    options.clear();
    value_ = 0;
    refreshShownValue();
}

void Dropdown::set(int value, bool notify) {
    // With three options, 7 becomes 2 and -1 becomes 0. The empty case is split off because its
    // upper bound of -1 would lie below the lower one, which std::clamp does not allow.
    const int next = options.empty() ? 0 : std::clamp(value, 0, static_cast<int>(options.size()) - 1);
    if (next == value_) return;
    value_ = next;
    // The caption is updated before the listeners run, so they find the dropdown already in its
    // new state.
    refreshShownValue();
    if (notify) onValueChanged.invoke(value_);
}

// A value without an option, such as 0 in an empty list, clears the text and disables the image.
// An option without a sprite disables the image too.
void Dropdown::refreshShownValue() {
    const OptionData* shown = value_ >= 0 && value_ < static_cast<int>(options.size())
                                  ? &options[static_cast<std::size_t>(value_)]
                                  : nullptr;
    if (Text* t = captionText_.get()) t->setText(shown ? shown->text : std::string());
    if (Image* i = captionImage_.get()) {
        i->setSprite(shown ? shown->image : nullptr);
        i->setEnabled(shown && shown->image);
    }
}

GameObject* Dropdown::createBlocker(int sortingOrder) {
    Canvas* root = nullptr;
    // Goes on to the top rather than stopping at the dropdown's own canvas, since the blocker has
    // to cover the whole root canvas. Without a root there is no blocker, and the list opens
    // without one.
    for (GameObject* go = gameObject(); go; go = go->parent())
        if (auto* c = go->getComponent<Canvas>(); c && c->isRootCanvas()) root = c;
    if (!root) return nullptr;
    GameObject* blocker = GameObject::createWithRectTransform("Blocker", root->transform());
    auto* rt = dynamic_cast<RectTransform*>(blocker->transform());
    // Anchors in opposite corners with a zero sizeDelta stretch the blocker over its parent.
    rt->setAnchorMin(Vector2(0, 0));
    rt->setAnchorMax(Vector2(1, 1));
    rt->setSizeDelta(Vector2(0, 0));
    auto* canvas = blocker->addComponent<Canvas>();
    canvas->setOverrideSorting(true);
    canvas->setSortingOrder(sortingOrder);
    blocker->addComponent<GraphicRaycaster>();
    // The image is invisible but gives the ray caster something to hit, so that the button
    // receives the click.
    blocker->addComponent<Image>()->setColor(Color::clear);
    // Holds a Ref and checks it on each click instead of keeping a raw pointer to the dropdown.
    blocker->addComponent<Button>()->onClick.addListener([self = Ref<Dropdown>(this)] {
        if (Dropdown* d = self.get()) d->hide();
    });
    return blocker;
}

void Dropdown::show() {
    if (!isActiveAndEnabled() || !isInteractable() || list_.get()) return;
    RectTransform* templ = template_.get();
    Toggle* itemToggle = templ ? templ->gameObject()->getComponentInChildren<Toggle>(true) : nullptr;
    // The toggle must sit below the template's root: its object is copied for each row and then
    // removed from the list, which the root itself could not be.
    if (!itemToggle || itemToggle->gameObject() == templ->gameObject()) {
        Console::current().error(
            "The dropdown template is not valid: it needs a child item with a Toggle component.");
        return;
    }
    GameObject* item = itemToggle->gameObject();
    GameObject* listGo = SceneObjectCloner::clone(*templ->gameObject(), templ->parent());
    listGo->setName("Dropdown List");
    auto* listCanvas = listGo->getComponent<Canvas>();
    if (!listCanvas) listCanvas = listGo->addComponent<Canvas>();
    listCanvas->setOverrideSorting(true);
    listCanvas->setSortingOrder(kListSortingOrder);
    if (!listGo->getComponent<GraphicRaycaster>()) listGo->addComponent<GraphicRaycaster>();
    std::string itemPath;
    // The item's path is taken in the template and looked up in the copy, so the template is left
    // unchanged.
    pathBelow(templ, item->transform(), itemPath);
    Transform* itemCopyT = listGo->transform()->find(itemPath);
    GameObject* itemCopy = itemCopyT ? itemCopyT->gameObject() : nullptr;
    if (!itemCopy) {
        destroyImmediate(listGo);
        return;
    }
    Transform* content = itemCopy->transform()->parent();
    for (std::size_t i = 0; i < options.size(); ++i) {
        // Rows are cloned in option order into the item's own parent; onSelectItem relies on that
        // order.
        GameObject* row = SceneObjectCloner::clone(*itemCopy, content);
        row->setName("Item " + std::to_string(i) + ": " + options[i].text);
        row->setActive(true);
        if (Text* t = counterpart(item->transform(), row->transform(), itemText_.get()))
            t->setText(options[i].text);
        if (Image* img = counterpart(item->transform(), row->transform(), itemImage_.get())) {
            img->setSprite(options[i].image);
            img->setEnabled(options[i].image != nullptr);
        }
        auto* toggle = row->getComponent<Toggle>();
        // Marks the current option silently, before the listener is added, so building the list
        // does not select anything.
        toggle->setIsOnWithoutNotify(static_cast<int>(i) == value_);
        toggle->onValueChanged.addListener([self = Ref<Dropdown>(this), t = Ref<Toggle>(toggle)](bool) {
            if (Dropdown* d = self.get()) d->onSelectItem(t.get());
        });
    }
    // The template's own item leaves the copy, so the rows are numbered by their place.
    destroyImmediate(itemCopy);
    // Activated only after the rows are filled, and list_ is set only here, so the early returns
    // above leave the dropdown closed.
    listGo->setActive(true);
    list_ = listGo;
    blocker_ = createBlocker(kListSortingOrder - 1);
}

void Dropdown::onSelectItem(Toggle* toggle) {
    if (!toggle) return;
    // Clicking the row already chosen switches its toggle off. It is switched back on without
    // notifying, so the listener does not run again.
    if (!toggle->isOn()) toggle->setIsOnWithoutNotify(true);
    // The third row has index 2 and selects option 2. This needs the rows to be the first children
    // of their parent, with nothing placed ahead of them.
    const int index = static_cast<int>(toggle->transform()->siblingIndex());
    setValue(index);
    hide();
}

// Uses destroy rather than destroyImmediate, since it is reached from callbacks of the very
// objects it removes: a row's toggle or the blocker's button. The references are cleared at once,
// so the dropdown counts as closed straight away, and calling this while closed has no effect.
void Dropdown::hide() {
    if (GameObject* l = list_.get()) destroy(l);
    if (GameObject* b = blocker_.get()) destroy(b);
    list_ = nullptr;
    blocker_ = nullptr;
}

void Dropdown::OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button == PointerEventData::InputButton::Left) show();
}

void Dropdown::OnSubmit(const std::shared_ptr<BaseEventData>&) {
    show();
}

void Dropdown::OnCancel(const std::shared_ptr<BaseEventData>&) {
    hide();
}

void Dropdown::onDisable() {
    // Closes the list first, so that it and the blocker do not stay on screen without their
    // dropdown.
    hide();
    Selectable::onDisable();
}

QELT_REFLECT(Dropdown) {
    cls.base<Selectable>();
    cls.component();
    cls.property("template", &Dropdown::templateRect, &Dropdown::setTemplate);
    cls.property("captionText", &Dropdown::captionText, &Dropdown::setCaptionText);
    cls.property("captionImage", &Dropdown::captionImage, &Dropdown::setCaptionImage);
    cls.property("itemText", &Dropdown::itemText, &Dropdown::setItemText);
    cls.property("itemImage", &Dropdown::itemImage, &Dropdown::setItemImage);
    cls.property("value", &Dropdown::value, &Dropdown::setValue);
    cls.property("isExpanded", &Dropdown::isExpanded);
    cls.property("optionCount", [](const Dropdown& d) { return static_cast<int>(d.options.size()); });
    // An index out of range gives an empty string here and is ignored by SetOptionText.
    cls.method("GetOptionText", [](const Dropdown& d, int i) {
        return i >= 0 && i < static_cast<int>(d.options.size()) ? d.options[static_cast<std::size_t>(i)].text
                                                                : std::string();
    });
    cls.method("SetOptionText", [](Dropdown& d, int i, const std::string& text) {
        if (i < 0 || i >= static_cast<int>(d.options.size())) return;
        d.options[static_cast<std::size_t>(i)].text = text;
        // The changed option may be the one on show, so the caption is refreshed as well. Rows of
        // an open list keep their old text.
        d.refreshShownValue();
    });
    cls.method("AddOptions", [](Dropdown& d, const std::vector<std::string>& texts) { d.addOptions(texts); });
    cls.method("ClearOptions", &Dropdown::clearOptions);
    cls.method("SetValueWithoutNotify", &Dropdown::setValueWithoutNotify);
    cls.method("RefreshShownValue", &Dropdown::refreshShownValue);
    cls.method("Show", &Dropdown::show);
    cls.method("Hide", &Dropdown::hide);
    cls.method("OnPointerClick", &Dropdown::OnPointerClick);
    cls.field("onValueChanged", &Dropdown::onValueChanged);
}

}  // namespace qelt
