/*
 * Routes an element's pointer events into typed callback lists and manages raw trigger entries
 * beside them. Paired events share one list and differ by the first argument: true or false for
 * hover and press, 0, 1 or 2 for the drag phases. The overrides do not pass events on to the base
 * class, so raw entries matter only for kinds not overridden here.
 */
#include "src/ui/UIEventListener.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/ui/UIHostHooks.h"

namespace qelt {

// Reuses the component already on the object, so repeated calls share the same callback lists; a
// null sound keeps the current one.
UIEventListener* UIEventListener::Get(GameObject* go, const char* sound) {
    auto* listener = go->getComponent<UIEventListener>();
    if (!listener) listener = go->addComponent<UIEventListener>();
    if (sound) listener->Sound = sound;
    return listener;
}

void UIEventListener::AddClickEvent(PointerAction::Function anotherClickAction) {
    onClick.addListener(std::move(anotherClickAction));
}

void UIEventListener::RemoveClickEvent(const PointerAction::Function& anotherClickAction) {
    if (onClick.empty()) return;
    onClick.removeListener(anotherClickAction);
}

// One callback serves both halves of a press: it gets true on pointer down and false on pointer
// up.
void UIEventListener::AddPressEvent(FlagAction::Function anotherPressAction) {
    onPress.addListener(std::move(anotherPressAction));
}

void UIEventListener::RemovePressEvent(const FlagAction::Function& anotherPressAction) {
    if (onPress.empty()) return;
    onPress.removeListener(anotherPressAction);
}

// Each call appends an entry of its own, even for a kind already present. The number is cast to
// the enum without a range check.
void UIEventListener::AddEventRaw(int eventTriggerType, TriggerEvent::Function callbcak) {
    auto entry = std::make_shared<Entry>();
    entry->eventID = static_cast<EventTriggerType>(eventTriggerType);
    entry->callback.addListener(std::move(callbcak));
    triggers().push_back(std::move(entry));
}

void UIEventListener::RemoveEventRaw(int eventTriggerType) {
    auto& entries = triggers();
    // Walks backwards so that erasing does not shift entries still to be visited: for kinds 4, 2,
    // 4 and a request to remove 4, indices 2 and 0 go and the middle one stays. Testing before the
    // decrement ends the loop at 0 without unsigned wrap, also for an empty list.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (static_cast<int>(entries[i]->eventID) != eventTriggerType) continue;
        // Entries are shared pointers, so one held elsewhere would outlive the erase; emptying it
        // first leaves it nothing to call.
        entries[i]->callback.removeAllListeners();
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Empties the entries before dropping them, for the same reason as RemoveEventRaw.
void UIEventListener::RemoveAllEventRaw() {
    for (const auto& entry : triggers()) entry->callback.removeAllListeners();
    triggers().clear();
}

void UIEventListener::OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) {
    // Without a click listener the element stays silent too, as the sound is played after this
    // check.
    if (onClick.empty()) return;
    UIHostHooks::playClickSound(Sound, gameObject()->name());
    onClick.invoke(eventData);
}

void UIEventListener::OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) {
    onPress.invoke(true, eventData);
}

void UIEventListener::OnPointerEnter(const std::shared_ptr<PointerEventData>& eventData) {
    onHover.invoke(true, eventData);
}

void UIEventListener::OnPointerExit(const std::shared_ptr<PointerEventData>& eventData) {
    onHover.invoke(false, eventData);
}

void UIEventListener::OnPointerUp(const std::shared_ptr<PointerEventData>& eventData) {
    onPress.invoke(false, eventData);
}

// The phase number tells the listeners which drag event came: 0 begin, 1 move, 2 end.
void UIEventListener::OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) {
    onDrag.invoke(0, eventData);
}

void UIEventListener::OnDrag(const std::shared_ptr<PointerEventData>& eventData) {
    onDrag.invoke(1, eventData);
}

void UIEventListener::OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) {
    onDrag.invoke(2, eventData);
}

void UIEventListener::OnDrop(const std::shared_ptr<PointerEventData>& eventData) {
    onDrop.invoke(eventData);
}

QELT_REFLECT(UIEventListener) {
    cls.base<EventTrigger>();
    cls.component();
    cls.field("onClick", &UIEventListener::onClick);
    cls.field("onHover", &UIEventListener::onHover);
    cls.field("onPress", &UIEventListener::onPress);
    cls.field("onDrag", &UIEventListener::onDrag);
    cls.field("onDrop", &UIEventListener::onDrop);
    cls.field("Sound", &UIEventListener::Sound);
    // The one-argument form supplies the null sound itself, since a function pointer carries no
    // default argument.
    cls.staticMethod("Get", [](GameObject* go) { return UIEventListener::Get(go); });
    cls.staticMethod("Get",
                     [](GameObject* go, const char* sound) { return UIEventListener::Get(go, sound); });
    cls.method("AddClickEvent", &UIEventListener::AddClickEvent);
    cls.method("RemoveClickEvent", &UIEventListener::RemoveClickEvent);
    cls.method("AddPressEvent", &UIEventListener::AddPressEvent);
    cls.method("RemovePressEvent", &UIEventListener::RemovePressEvent);
    cls.method("AddEventRaw", &UIEventListener::AddEventRaw);
    cls.method("RemoveEventRaw", &UIEventListener::RemoveEventRaw);
    cls.method("RemoveAllEventRaw", &UIEventListener::RemoveAllEventRaw);
    cls.method("OnPointerClick", &UIEventListener::OnPointerClick);
    cls.method("OnPointerDown", &UIEventListener::OnPointerDown);
    cls.method("OnPointerEnter", &UIEventListener::OnPointerEnter);
    cls.method("OnPointerExit", &UIEventListener::OnPointerExit);
    cls.method("OnPointerUp", &UIEventListener::OnPointerUp);
    cls.method("OnBeginDrag", &UIEventListener::OnBeginDrag);
    cls.method("OnDrag", &UIEventListener::OnDrag);
    cls.method("OnEndDrag", &UIEventListener::OnEndDrag);
    cls.method("OnDrop", &UIEventListener::OnDrop);
}

}  // namespace qelt
