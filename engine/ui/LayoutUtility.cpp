#include "engine/ui/LayoutUtility.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"

namespace qelt {

namespace {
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
}  // namespace

float LayoutUtility::getMinSize(RectTransform* rect, int axis) {
    if (!rect) return 0.0f;
    if (LayoutGroup* g = groupOf(rect, axis)) return axis == 0 ? g->minWidth() : g->minHeight();
    return 0.0f;
}

float LayoutUtility::getPreferredSize(RectTransform* rect, int axis) {
    if (!rect) return 0.0f;
    float size = 0.0f;
    if (LayoutGroup* g = groupOf(rect, axis)) size = axis == 0 ? g->preferredWidth() : g->preferredHeight();
    if (auto* text = rect->gameObject()->getComponent<Text>(); text && text->isActiveAndEnabled())
        size = std::max(size, axis == 0 ? text->preferredWidth() : text->preferredHeight());
    return std::max(size, getMinSize(rect, axis));
}

float LayoutUtility::getFlexibleSize(RectTransform* rect, int axis) {
    if (!rect) return 0.0f;
    if (LayoutGroup* g = groupOf(rect, axis))
        return std::max(0.0f, axis == 0 ? g->flexibleWidth() : g->flexibleHeight());
    return 0.0f;
}

}  // namespace qelt
