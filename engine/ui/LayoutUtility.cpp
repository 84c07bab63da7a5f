/*
 * Works out the minimum, preferred and flexible size of a rectangle along one axis, 0 being width
 * and 1 height. Each query first asks for a LayoutElement override, then measures an enabled
 * layout group, and the preferred size also considers a text. A null rectangle, or one with none
 * of these, gets 0.
 */
#include "engine/ui/LayoutUtility.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

namespace qelt {

namespace {
// Measures the group anew on each call, without placing anything, so the totals fit its present
// children. The vertical axis needs the horizontal step as well, because that one gathers the
// child list.
LayoutGroup* groupOf(RectTransform* rect, int axis) {
    auto* g = rect->gameObject()->getComponent<LayoutGroup>();
    if (!g || !g->isActiveAndEnabled()) return nullptr;
    if (axis == 0)
        g->calculateLayoutInputHorizontal();
    else {
        g->calculateLayoutInputHorizontal();
        g->calculateLayoutInputVertical();
    }
    return g;
}

// A layout element's own value where it sets one (not negative) overrides the content's.
float elementValue(RectTransform* rect, int kind, int axis) {
    const LayoutElement* e = LayoutElement::on(rect);
    if (!e) return -1.0f;
    // Kind is 0 for minimum, 1 for preferred and 2 for flexible; kind 1 on axis 1 gives 3, the
    // preferred height.
    switch (kind * 2 + axis) {
        case 0:
            return e->minWidth();
        case 1:
            return e->minHeight();
        case 2:
            return e->preferredWidth();
        case 3:
            return e->preferredHeight();
        case 4:
            return e->flexibleWidth();
        default:
            return e->flexibleHeight();
    }
}
}  // namespace

float LayoutUtility::getMinSize(RectTransform* rect, int axis) {
    if (!rect) return 0.0f;
    // An override of 0 counts as set and hides the group's minimum; only a negative one falls
    // through.
    if (const float own = elementValue(rect, 0, axis); own >= 0.0f) return own;
    if (LayoutGroup* g = groupOf(rect, axis)) return axis == 0 ? g->minWidth() : g->minHeight();
    return 0.0f;
}

float LayoutUtility::getPreferredSize(RectTransform* rect, int axis) {
    if (!rect) return 0.0f;
    if (const float own = elementValue(rect, 1, axis); own >= 0.0f)
        return std::max(own, getMinSize(rect, axis));
    float size = 0.0f;
    if (LayoutGroup* g = groupOf(rect, axis)) size = axis == 0 ? g->preferredWidth() : g->preferredHeight();
    if (auto* text = rect->gameObject()->getComponent<Text>(); text && text->isActiveAndEnabled())
        size = std::max(size, axis == 0 ? text->preferredWidth() : text->preferredHeight());
    return std::max(size, getMinSize(rect, axis));
}

float LayoutUtility::getFlexibleSize(RectTransform* rect, int axis) {
    if (!rect) return 0.0f;
    if (const float own = elementValue(rect, 2, axis); own >= 0.0f) return own;
    if (LayoutGroup* g = groupOf(rect, axis))
        return std::max(0.0f, axis == 0 ? g->flexibleWidth() : g->flexibleHeight());
    return 0.0f;
}

}  // namespace qelt
