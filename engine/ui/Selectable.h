#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/ui/EventInterfaces.h"

namespace qelt {

class Graphic;
class Image;
class Selectable;
class Sprite;

// The tints of a selectable's states.
struct ColorBlock {
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
    Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;
};

// The pictures a selectable swaps to in its states.
struct SpriteState {
    std::shared_ptr<Sprite> highlightedSprite;
    std::shared_ptr<Sprite> pressedSprite;
    std::shared_ptr<Sprite> selectedSprite;
    std::shared_ptr<Sprite> disabledSprite;
};

// Where a move event leads from a selectable.
struct Navigation {
    enum class Mode : int { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
    Mode mode = Mode::Automatic;
    Ref<Selectable> selectOnUp;
    Ref<Selectable> selectOnDown;
    Ref<Selectable> selectOnLeft;
    Ref<Selectable> selectOnRight;
};

// Base of the interactive elements (buttons, sliders, toggles, input fields): interactable or
// not, highlighted while the pointer is over it, pressed while held, selected for keyboard
// navigation; each state tints (or swaps the picture of) its target graphic.
class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
    QELT_OBJECT(Selectable)
public:
    enum class Transition : int { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    enum class SelectionState : int { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

    Selectable() = default;
    ~Selectable() override;

    bool interactable() const noexcept { return interactable_; }
    void setInteractable(bool value);
    Transition transition() const noexcept { return transition_; }
    void setTransition(Transition value);
    const ColorBlock& colors() const noexcept { return colors_; }
    void setColors(const ColorBlock& colors);
    const SpriteState& spriteState() const noexcept { return spriteState_; }
    void setSpriteState(const SpriteState& state);
    const Navigation& navigation() const noexcept { return navigation_; }
    void setNavigation(const Navigation& navigation) { navigation_ = navigation; }
    Graphic* targetGraphic() const noexcept;
    void setTargetGraphic(Graphic* graphic);
    // The target graphic when it is an image.
    Image* image() const;

    // interactable, and nothing above it forbids interaction.
    virtual bool isInteractable() const;
    SelectionState currentSelectionState() const;
    // Makes this the event system's selected object.
    virtual void select();

    Selectable* findSelectable(const Vector3& direction);
    virtual Selectable* findSelectableOnLeft();
    virtual Selectable* findSelectableOnRight();
    virtual Selectable* findSelectableOnUp();
    virtual Selectable* findSelectableOnDown();

    // Enabled selectables, in the order they were enabled.
    static const std::vector<Selectable*>& allSelectables();

    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerUp(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerEnter(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerExit(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnSelect(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnDeselect(const std::shared_ptr<BaseEventData>& eventData) override;
    void OnMove(const std::shared_ptr<AxisEventData>& eventData) override;

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;

    bool isHighlighted() const noexcept { return isPointerInside_ && !isPointerDown_ && !hasSelection_; }
    bool isPressed() const;
    // Fades to the state's tint over the colour block's fade duration (real time), or swaps the
    // picture at once; `instant` skips the fade.
    virtual void doStateTransition(SelectionState state, bool instant);
    void evaluateAndTransitionToSelectionState();

private:
    void navigate(const std::shared_ptr<AxisEventData>& eventData, Selectable* target);

    Ref<Graphic> targetGraphic_;
    ColorBlock colors_;
    SpriteState spriteState_;
    Navigation navigation_;
    Transition transition_ = Transition::ColorTint;
    bool interactable_ = true;
    bool isPointerInside_ = false;
    bool isPointerDown_ = false;
    bool hasSelection_ = false;
};

}  // namespace qelt
