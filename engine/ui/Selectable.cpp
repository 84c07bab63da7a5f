/*
 * Keeps the interaction state of a control, shows it on a graphic, and moves selection between
 * controls. Pointer and selection events set flags, currentSelectionState reduces the flags to one
 * state, and doStateTransition turns that state into a tint or a sprite. Enabled controls are kept
 * in one shared list, which onEnable fills, onDisable and the destructor empty, and findSelectable
 * searches for a neighbour. Setters that affect the look re-evaluate the state at once, but only
 * on an active control; onEnable catches up for the others.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"

namespace qelt {

namespace {
// The list is built on first use, so it is ready for whichever control asks first. It holds plain
// pointers and owns nothing, so each control has to take itself out before it goes away.
std::vector<Selectable*>& enabledSelectables() {
    static std::vector<Selectable*> list;
    return list;
}

// A RectTransform's position is its pivot, which may lie at an edge, so the middle of the
// rectangle is used to compare controls of different layouts.
Vector3 centreOf(Transform* t) {
    if (auto* rt = dynamic_cast<RectTransform*>(t)) {
        const Rect r = rt->rect();
        return rt->transformPoint(Vector3(r.center().x, r.center().y, 0.0f));
    }
    return t->position();
}
}  // namespace

Selectable::~Selectable() {
    // Erasing an absent entry does nothing, so this is harmless after onDisable and covers a
    // control destroyed without it.
    std::erase(enabledSelectables(), this);
}

// This is the live list, which changes as controls are enabled and disabled; copy it before
// running code that may do either, as findSelectable does.
const std::vector<Selectable*>& Selectable::allSelectables() {
    return enabledSelectables();
}

void Selectable::setInteractable(bool value) {
    if (interactable_ == value) return;
    interactable_ = value;
    if (!interactable_) {
        // A control that stops being interactable gives up the selection. The flag is already
        // written at this point, so a state evaluated during the deselection comes out as
        // Disabled.
        if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
            es->setSelectedGameObject(nullptr);
    }
    evaluateAndTransitionToSelectionState();
}

void Selectable::setTransition(Transition value) {
    transition_ = value;
    evaluateAndTransitionToSelectionState();
}

void Selectable::setColors(const ColorBlock& colors) {
    colors_ = colors;
    evaluateAndTransitionToSelectionState();
}

void Selectable::setSpriteState(const SpriteState& state) {
    spriteState_ = state;
    evaluateAndTransitionToSelectionState();
}

Graphic* Selectable::targetGraphic() const noexcept {
    return targetGraphic_.get();
}

void Selectable::setTargetGraphic(Graphic* graphic) {
    targetGraphic_ = graphic;
    evaluateAndTransitionToSelectionState();
}

// Null when the target graphic is missing or is not an Image; sprite swapping then has no effect.
Image* Selectable::image() const {
    return dynamic_cast<Image*>(targetGraphic_.get());
}

// The control's own flag is not enough: a CanvasGroup can also withhold interaction, so the answer
// may change without setInteractable being called.
bool Selectable::isInteractable() const {
    return interactable_ && CanvasGroup::allowsInteraction(gameObject());
}

// Stricter than the Pressed state, which ignores where the pointer is. Holding the button and
// sliding off the control makes this false while the state stays Pressed.
bool Selectable::isPressed() const {
    return isActiveAndEnabled() && isInteractable() && isPointerInside_ && isPointerDown_;
}

// The order of the tests is the priority. A selected control under the pointer shows Selected, not
// Highlighted, and a control that is not interactable shows Disabled even while held down.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!isInteractable()) return SelectionState::Disabled;
    if (isPointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (isPointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::evaluateAndTransitionToSelectionState() {
    // An inactive control keeps its flags but shows nothing new; onEnable applies the state when
    // it returns.
    if (isDestroyed() || !isActiveAndEnabled()) return;
    doStateTransition(currentSelectionState(), false);
}

// With instant set, a tint is applied with no fade. Sprite swaps take effect at once either way.
void Selectable::doStateTransition(SelectionState state, bool instant) {
    Graphic* target = targetGraphic_.get();
    switch (transition_) {
        case Transition::ColorTint: {
            if (!target) return;
            Color tint;
            switch (state) {
                case SelectionState::Normal:
                    tint = colors_.normalColor;
                    break;
                case SelectionState::Highlighted:
                    tint = colors_.highlightedColor;
                    break;
                case SelectionState::Pressed:
                    tint = colors_.pressedColor;
                    break;
                case SelectionState::Selected:
                    tint = colors_.selectedColor;
                    break;
                case SelectionState::Disabled:
                    tint = colors_.disabledColor;
                    break;
            }
            // The multiplier scales the tint chosen above, so a multiplier of 2 turns a component
            // of 0.5 into 1.0.
            target->crossFadeColor(tint * colors_.colorMultiplier, instant ? 0.0f : colors_.fadeDuration,
                                   true, true);
            break;
        }
        case Transition::SpriteSwap: {
            Image* img = image();
            if (!img) return;
            std::shared_ptr<Sprite> sprite;
            switch (state) {
                // The sprite stays null here, which removes the override left by an earlier state.
                case SelectionState::Normal:
                    break;
                case SelectionState::Highlighted:
                    sprite = spriteState_.highlightedSprite;
                    break;
                case SelectionState::Pressed:
                    sprite = spriteState_.pressedSprite;
                    break;
                case SelectionState::Selected:
                    sprite = spriteState_.selectedSprite;
                    break;
                case SelectionState::Disabled:
                    sprite = spriteState_.disabledSprite;
                    break;
            }
            img->setOverrideSprite(sprite);
            break;
        }
        case Transition::None:
        // This mode changes nothing here; the state is worked out but has no visible effect.
        case Transition::Animation:
            break;
    }
}

void Selectable::select() {
    EventSystem* es = EventSystem::current();
    // While a selection change is already running, for instance when called from a select or
    // deselect handler, the request is dropped, not queued.
    if (!es || es->alreadySelecting()) return;
    es->setSelectedGameObject(gameObject());
}

// Picks the best enabled control lying in the given world direction, or null when there is none.
// The direction need not have unit length.
Selectable* Selectable::findSelectable(const Vector3& direction) {
    const Vector3 dir = direction.normalized();
    const Vector3 from = centreOf(transform());
    float best = 0.0f;
    Selectable* bestPick = nullptr;
    // The loop walks a copy, so a change to the shared list during the search cannot invalidate
    // the iteration.
    for (Selectable* sel : std::vector<Selectable*>(enabledSelectables())) {
        if (sel == this || sel->isDestroyed() || !sel->isInteractable() ||
            sel->navigation().mode == Navigation::Mode::None)
            continue;
        const Vector3 to = centreOf(sel->transform()) - from;
        // This is how far the candidate lies along the direction. Zero or less means beside or
        // behind, and a candidate at the very same point also gives zero, so the division below
        // never has a zero divisor.
        const float along = Vector3::dot(dir, to);
        if (along <= 0.0f) continue;
        // Nearer and straighter candidates score higher: along / distance squared.
        const float score = along / to.sqrMagnitude();
        // Moving right, a control at (100, 0) scores 100 / 10000 = 0.01 and one at (100, 100)
        // scores 100 / 20000 = 0.005. A nearer diagonal one at (40, 40) scores 40 / 3200 = 0.0125
        // and beats both. On a tie the one enabled earlier wins, since it comes first in the list.
        if (score > best) {
            best = score;
            bestPick = sel;
        }
    }
    return bestPick;
}

Selectable* Selectable::findSelectableOnLeft() {
    // An explicit link is returned as it stands, even when null, with no fallback to the search.
    if (navigation_.mode == Navigation::Mode::Explicit) return navigation_.selectOnLeft.get();
    // The mode is tested as a set of bits, so any mode whose value contains the Horizontal bit
    // searches here. The direction is turned by the control's rotation, so left means the
    // control's own left.
    if (static_cast<int>(navigation_.mode) & static_cast<int>(Navigation::Mode::Horizontal))
        return findSelectable(transform()->rotation() * Vector3::left);
    return nullptr;
}

Selectable* Selectable::findSelectableOnRight() {
    if (navigation_.mode == Navigation::Mode::Explicit) return navigation_.selectOnRight.get();
    if (static_cast<int>(navigation_.mode) & static_cast<int>(Navigation::Mode::Horizontal))
        return findSelectable(transform()->rotation() * Vector3::right);
    return nullptr;
}

Selectable* Selectable::findSelectableOnUp() {
    if (navigation_.mode == Navigation::Mode::Explicit) return navigation_.selectOnUp.get();
    // Up and down depend on the Vertical bit, so a purely horizontal control yields no neighbour
    // here.
    if (static_cast<int>(navigation_.mode) & static_cast<int>(Navigation::Mode::Vertical))
        return findSelectable(transform()->rotation() * Vector3::up);
    return nullptr;
}

Selectable* Selectable::findSelectableOnDown() {
    if (navigation_.mode == Navigation::Mode::Explicit) return navigation_.selectOnDown.get();
    if (static_cast<int>(navigation_.mode) & static_cast<int>(Navigation::Mode::Vertical))
        return findSelectable(transform()->rotation() * Vector3::down);
    return nullptr;
}

void Selectable::navigate(const std::shared_ptr<AxisEventData>& eventData, Selectable* target) {
    // An explicit link can point to a disabled control, which the search would not have offered.
    // In that case, or with no target, the selection stays and the event is left unused.
    if (target && target->isActiveAndEnabled()) {
        eventData->setSelectedObject(target->gameObject());
        eventData->use();
    }
}

// The direction only chooses the neighbour; navigate decides whether the move takes place.
void Selectable::OnMove(const std::shared_ptr<AxisEventData>& eventData) {
    switch (eventData->moveDir) {
        case MoveDirection::Right:
            navigate(eventData, findSelectableOnRight());
            break;
        case MoveDirection::Up:
            navigate(eventData, findSelectableOnUp());
            break;
        case MoveDirection::Left:
            navigate(eventData, findSelectableOnLeft());
            break;
        case MoveDirection::Down:
            navigate(eventData, findSelectableOnDown());
            break;
        case MoveDirection::None:
            break;
    }
}

void Selectable::OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button != PointerEventData::InputButton::Left) return;
    // Mode None keeps a control from being selected by a press, yet the press itself is still
    // recorded below.
    if (isInteractable() && navigation_.mode != Navigation::Mode::None) {
        if (EventSystem* es = eventData->eventSystem(); es && !es->alreadySelecting())
            es->setSelectedGameObject(gameObject(), eventData);
    }
    // Set even when the control is not interactable; the state still comes out as Disabled because
    // that is tested first. Setting it after the selection makes Pressed the last state applied.
    isPointerDown_ = true;
    evaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button != PointerEventData::InputButton::Left) return;
    // Cleared whether or not the control is interactable, so one disabled while held does not come
    // back pressed.
    isPointerDown_ = false;
    evaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(const std::shared_ptr<PointerEventData>&) {
    isPointerInside_ = true;
    evaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(const std::shared_ptr<PointerEventData>&) {
    // Leaving does not clear the pressed flag, so a control held down keeps its pressed look until
    // the button is released.
    isPointerInside_ = false;
    evaluateAndTransitionToSelectionState();
}

// The flag follows the event system's notifications instead of asking it each time; onEnable
// brings it back in line after a disabled spell.
void Selectable::OnSelect(const std::shared_ptr<BaseEventData>&) {
    hasSelection_ = true;
    evaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(const std::shared_ptr<BaseEventData>&) {
    hasSelection_ = false;
    evaluateAndTransitionToSelectionState();
}

void Selectable::awake() {
    // A graphic that was already assigned is kept; the lookup only fills an empty reference.
    if (!targetGraphic_) targetGraphic_ = getComponent<Graphic>();
}

void Selectable::onEnable() {
    auto& list = enabledSelectables();
    // The check keeps each control in the list once, however often this runs.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    // onDisable cleared the flag, but the event system may still hold this object as selected, so
    // it is read back here.
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
        hasSelection_ = true;
    isPointerDown_ = false;
    // Applied instantly, so the control appears in its proper state without fading from the look
    // it had before.
    doStateTransition(currentSelectionState(), true);
}

void Selectable::onDisable() {
    std::erase(enabledSelectables(), this);
    // The matching exit, release or deselect event may not arrive while the control is disabled,
    // so the flags are reset here to avoid a stale highlight or press.
    isPointerInside_ = false;
    isPointerDown_ = false;
    hasSelection_ = false;
    // The tint goes back to white at once in every transition mode, so the graphic shows its own
    // colours while the control is disabled.
    if (Graphic* g = targetGraphic_.get()) g->crossFadeColor(Color::white, 0.0f, true, true);
    // The override is cleared only in the mode that sets it here; in other modes an override
    // placed by different code survives.
    if (Image* img = image(); img && transition_ == Transition::SpriteSwap) img->setOverrideSprite(nullptr);
}

// These fields are written directly, with no setter behind them. A changed block shows on a
// control only once it is passed through setColors, which re-evaluates the state.
QELT_REFLECT(ColorBlock) {
    cls.field("normalColor", &ColorBlock::normalColor);
    cls.field("highlightedColor", &ColorBlock::highlightedColor);
    cls.field("pressedColor", &ColorBlock::pressedColor);
    cls.field("selectedColor", &ColorBlock::selectedColor);
    cls.field("disabledColor", &ColorBlock::disabledColor);
    cls.field("colorMultiplier", &ColorBlock::colorMultiplier);
    cls.field("fadeDuration", &ColorBlock::fadeDuration);
    cls.valueConstructor<>();
}

// There is no entry for the normal state, because that state is shown by removing the override.
QELT_REFLECT(SpriteState) {
    cls.field("highlightedSprite", &SpriteState::highlightedSprite);
    cls.field("pressedSprite", &SpriteState::pressedSprite);
    cls.field("selectedSprite", &SpriteState::selectedSprite);
    cls.field("disabledSprite", &SpriteState::disabledSprite);
    cls.valueConstructor<>();
}

QELT_REFLECT(Navigation) {
    cls.enumeration<Navigation::Mode>("Mode", {{"None", Navigation::Mode::None},
                                               {"Horizontal", Navigation::Mode::Horizontal},
                                               {"Vertical", Navigation::Mode::Vertical},
                                               {"Automatic", Navigation::Mode::Automatic},
                                               {"Explicit", Navigation::Mode::Explicit}});
    cls.field("mode", &Navigation::mode);
    // The four links are read only in Explicit mode; the other modes ignore them.
    cls.field("selectOnUp", &Navigation::selectOnUp);
    cls.field("selectOnDown", &Navigation::selectOnDown);
    cls.field("selectOnLeft", &Navigation::selectOnLeft);
    cls.field("selectOnRight", &Navigation::selectOnRight);
    cls.valueConstructor<>();
}

QELT_REFLECT(Selectable) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<Selectable::Transition>("Transition", {{"None", Selectable::Transition::None},
                                                           {"ColorTint", Selectable::Transition::ColorTint},
                                                           {"SpriteSwap", Selectable::Transition::SpriteSwap},
                                                           {"Animation", Selectable::Transition::Animation}});
    // The visual settings are registered with their setters and not as fields, so a write through
    // reflection refreshes the look just as a direct call does.
    cls.property("interactable", &Selectable::interactable, &Selectable::setInteractable);
    cls.property("transition", &Selectable::transition, &Selectable::setTransition);
    cls.property("colors", &Selectable::colors, &Selectable::setColors);
    cls.property("spriteState", &Selectable::spriteState, &Selectable::setSpriteState);
    cls.property("navigation", &Selectable::navigation, &Selectable::setNavigation);
    cls.property("targetGraphic", &Selectable::targetGraphic, &Selectable::setTargetGraphic);
    // Registered with a getter alone, since it is only a view of targetGraphic; assign that
    // property to change it.
    cls.property("image", &Selectable::image);
    cls.method("IsInteractable", &Selectable::isInteractable);
    cls.method("Select", &Selectable::select);
    cls.method("FindSelectable", &Selectable::findSelectable);
    cls.method("FindSelectableOnLeft", &Selectable::findSelectableOnLeft);
    cls.method("FindSelectableOnRight", &Selectable::findSelectableOnRight);
    cls.method("FindSelectableOnUp", &Selectable::findSelectableOnUp);
    cls.method("FindSelectableOnDown", &Selectable::findSelectableOnDown);
    cls.method("OnPointerDown", &Selectable::OnPointerDown);
    cls.method("OnPointerUp", &Selectable::OnPointerUp);
    cls.method("OnPointerEnter", &Selectable::OnPointerEnter);
    cls.method("OnPointerExit", &Selectable::OnPointerExit);
    cls.method("OnSelect", &Selectable::OnSelect);
    cls.method("OnDeselect", &Selectable::OnDeselect);
    cls.method("OnMove", &Selectable::OnMove);
}

}  // namespace qelt
