/*
 * Sizes and places children in two passes per axis. calcAlongAxis folds the children's sizes into
 * the group's own minimum, preferred and flexible totals; setChildrenAlongAxis reads those totals
 * back and turns the real rectangle size into child positions, so for each axis the first has to
 * run before the second. Both get child sizes through getChildSizes, which keeps their arithmetic
 * in step, and both work out from isVertical and the axis whether the children are stacked along
 * it or share it.
 */
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/LayoutUtility.h"

namespace qelt {

// Without control of the axis the child's own size serves as both minimum and preferred, so
// interpolating between the two leaves it unchanged. Force expand raises flexible to at least 1
// even then, which widens the child's slot but not the child.
void HorizontalOrVerticalLayoutGroup::getChildSizes(RectTransform* child, int axis, float& min,
                                                    float& preferred, float& flexible) const {
    if (!control_[axis]) {
        min = preferred = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
        flexible = 0.0f;
    } else {
        min = LayoutUtility::getMinSize(child, axis);
        preferred = LayoutUtility::getPreferredSize(child, axis);
        flexible = LayoutUtility::getFlexibleSize(child, axis);
    }
    if (forceExpand_[axis]) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::calcAlongAxis(int axis, bool isVertical) {
    const float combinedPadding = static_cast<float>(axis == 0 ? padding_.horizontal() : padding_.vertical());
    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0.0f;
    // True for the axis across the stack: a row (isVertical false) gives false for axis 0 and true
    // for axis 1, a column the reverse.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    for (std::size_t i = 0; i < rectChildren_.size(); ++i) {
        float min = 0, preferred = 0, flexible = 0;
        getChildSizes(rectChildren_[i], axis, min, preferred, flexible);
        if (alongOtherAxis) {
            // Children share this axis, so the largest one decides: sizes 30 and 50 with padding
            // 10 give 60.
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            // The first child has no gap before it, so three children count two gaps.
            const float gap = i == 0 ? 0.0f : spacing_;
            totalMin += min + gap;
            totalPreferred += preferred + gap;
            totalFlexible += flexible;
        }
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    setLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::setChildrenAlongAxis(int axis, bool isVertical) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    const float size = axis == 0 ? rt->rect().width : rt->rect().height;
    const float alignment = getAlignmentOnAxis(axis);
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    const std::size_t n = rectChildren_.size();
    auto childAt = [&](std::size_t i) { return rectChildren_[reverse_ ? n - 1 - i : i]; };
    if (alongOtherAxis) {
        const float inner =
            size - static_cast<float>(axis == 0 ? padding_.horizontal() : padding_.vertical());
        for (std::size_t i = 0; i < n; ++i) {
            RectTransform* child = childAt(i);
            float min = 0, preferred = 0, flexible = 0;
            getChildSizes(child, axis, min, preferred, flexible);
            // std::clamp needs an upper bound no lower than the lower one, hence the inner max.
            // With size 100, padding 10 and minimum 20, a child preferring 50 gets 50, or the full
            // inner 90 once it is flexible.
            const float required = std::clamp(inner, min, std::max(min, flexible > 0 ? size : preferred));
            const float start = getStartOffset(axis, required);
            if (control_[axis]) {
                setChildAlongAxis(child, axis, start, required);
            } else {
                // The child keeps its size and is aligned inside its slot: slot 100, own size 40
                // and alignment 0.5 shift it by 30.
                const float own = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
                setChildAlongAxis(child, axis, start + (required - own) * alignment);
            }
        }
        return;
    }
    float pos = static_cast<float>(axis == 0 ? padding_.left : padding_.top);
    float flexibleMultiplier = 0.0f;
    const float totalMin = axis == 0 ? minWidth() : minHeight();
    const float totalPreferred = axis == 0 ? preferredWidth() : preferredHeight();
    const float totalFlexible = axis == 0 ? flexibleWidth() : flexibleHeight();
    const float surplus = size - totalPreferred;
    if (surplus > 0) {
        // With no child to take the surplus, the whole run is moved by the alignment. Otherwise it
        // is shared per flexible unit: surplus 60 over a total of 3 is 20 each.
        if (totalFlexible == 0)
            pos = getStartOffset(axis, totalPreferred - static_cast<float>(axis == 0 ? padding_.horizontal()
                                                                                     : padding_.vertical()));
        else
            flexibleMultiplier = surplus / totalFlexible;
    }
    // How far the size lies from minimum (0) to preferred (1): size 150 between 100 and 200 gives
    // 0.5. Equal totals would divide by zero, so they use 0.
    const float minMaxLerp = totalMin != totalPreferred
                                 ? std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f)
                                 : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        RectTransform* child = childAt(i);
        float min = 0, preferred = 0, flexible = 0;
        getChildSizes(child, axis, min, preferred, flexible);
        const float childSize = min + (preferred - min) * minMaxLerp + flexible * flexibleMultiplier;
        if (control_[axis]) {
            setChildAlongAxis(child, axis, pos, childSize);
        } else {
            const float own = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
            setChildAlongAxis(child, axis, pos + (childSize - own) * alignment);
        }
        pos += childSize + spacing_;
    }
}

QELT_REFLECT(HorizontalOrVerticalLayoutGroup) {
    cls.base<LayoutGroup>();
    cls.property("spacing", &HorizontalOrVerticalLayoutGroup::spacing,
                 &HorizontalOrVerticalLayoutGroup::setSpacing);
    cls.property("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth,
                 &HorizontalOrVerticalLayoutGroup::setChildForceExpandWidth);
    cls.property("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight,
                 &HorizontalOrVerticalLayoutGroup::setChildForceExpandHeight);
    cls.property("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth,
                 &HorizontalOrVerticalLayoutGroup::setChildControlWidth);
    cls.property("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight,
                 &HorizontalOrVerticalLayoutGroup::setChildControlHeight);
    cls.property("reverseArrangement", &HorizontalOrVerticalLayoutGroup::reverseArrangement,
                 &HorizontalOrVerticalLayoutGroup::setReverseArrangement);
}

}  // namespace qelt
