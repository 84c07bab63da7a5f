#pragma once

#include "engine/core/Behaviour.h"
#include "engine/ui/ICanvasRaycastFilter.h"

namespace qelt {

class GameObject;

// Settings shared by every element below it: an alpha multiplied into their colours, whether
// their selectables respond, and whether pointer rays may hit them. A group with
// ignoreParentGroups stops the walk, so groups above it no longer count.
class CanvasGroup final : public Behaviour, public ICanvasRaycastFilter {
    QELT_OBJECT(CanvasGroup)
public:
    CanvasGroup() = default;

    float alpha() const noexcept { return alpha_; }
    void setAlpha(float value);
    bool interactable() const noexcept { return interactable_; }
    void setInteractable(bool value) noexcept { interactable_ = value; }
    bool blocksRaycasts() const noexcept { return blocksRaycasts_; }
    void setBlocksRaycasts(bool value) noexcept { blocksRaycasts_ = value; }
    bool ignoreParentGroups() const noexcept { return ignoreParentGroups_; }
    void setIgnoreParentGroups(bool value) noexcept { ignoreParentGroups_ = value; }

    bool isRaycastLocationValid(const Vector2& screenPoint) const override;

    // The product of the alphas of the enabled groups at and above `go`.
    static float groupAlpha(const GameObject* go);
    // False when an enabled group at or above `go` forbids interaction.
    static bool allowsInteraction(const GameObject* go);

private:
    float alpha_ = 1.0f;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace qelt
