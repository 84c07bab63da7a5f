/*
 * Holds what layout groups share: gathering children, aligning the content, placing a child along
 * one axis and deciding when to lay out again. Setters and engine callbacks go through setDirty(),
 * which queues the group with LayoutRebuilder, and the rebuilder later calls layoutNow(). That
 * runs the measuring and placing steps of the derived class in a fixed order and records the
 * resulting size and child count. lateUpdate() compares those records with the present state to
 * catch changes that no callback reported.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutRebuilder.h"

namespace qelt {

void LayoutGroup::setPadding(const RectOffset& padding) {
    padding_ = padding;
    setDirty();
}

void LayoutGroup::setChildAlignment(TextAnchor anchor) {
    childAlignment_ = anchor;
    setDirty();
}

void LayoutGroup::setDirty() {
    // Set before marking, because the rebuilder drops marks made during a rebuild or on an
    // inactive object. The flag survives that, and lateUpdate() marks again.
    dirty_ = true;
    LayoutRebuilder::markLayoutForRebuild(rectTransform());
}

RectTransform* LayoutGroup::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

// Refills the child list from scratch, leaving out children that are inactive, have no
// RectTransform or ignore layout. It sets no totals. The other steps of a layout rely on this
// list, so it has to run first.
void LayoutGroup::calculateLayoutInputHorizontal() {
    rectChildren_.clear();
    Transform* t = transform();
    for (std::size_t i = 0; i < t->childCount(); ++i) {
        auto* rt = dynamic_cast<RectTransform*>(t->getChild(i));
        if (rt && rt->gameObject()->activeInHierarchy() && !LayoutElement::ignores(rt))
            rectChildren_.push_back(rt);
    }
}

float LayoutGroup::getAlignmentOnAxis(int axis) const {
    const int a = static_cast<int>(childAlignment_);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Shares out the space left after content and padding by the alignment fraction. With width 200,
// left padding 10, right padding 20, content 100 and alignment 0.5, the start is 10 + (200 - 130)
// * 0.5 = 45. Content that does not fit makes the spare space negative: at width 100 the same case
// starts at -5, overflowing on both sides.
float LayoutGroup::getStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required = requiredSpaceWithoutPadding +
                           static_cast<float>(axis == 0 ? padding_.horizontal() : padding_.vertical());
    RectTransform* rt = rectTransform();
    const float available = rt ? (axis == 0 ? rt->rect().width : rt->rect().height) : 0.0f;
    return static_cast<float>(axis == 0 ? padding_.left : padding_.top) +
           (available - required) * getAlignmentOnAxis(axis);
}

void LayoutGroup::setLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    totalMin_[axis] = totalMin;
    totalPreferred_[axis] = totalPreferred;
    totalFlexible_[axis] = totalFlexible;
}

void LayoutGroup::setChildAlongAxis(RectTransform* rect, int axis, float pos, float size) {
    if (!rect) return;
    rect->setInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos,
                                        size);
}

void LayoutGroup::setChildAlongAxis(RectTransform* rect, int axis, float pos) {
    if (!rect) return;
    setChildAlongAxis(rect, axis, pos, axis == 0 ? rect->sizeDelta().x : rect->sizeDelta().y);
}

void LayoutGroup::layoutNow() {
    // The fitter goes first because the placing steps work from this rectangle's size, which it
    // may change.
    if (auto* fitter = gameObject()->getComponent<ContentSizeFitter>();
        fitter && fitter->isActiveAndEnabled())
        fitter->fitNow();
    calculateLayoutInputHorizontal();
    setLayoutHorizontal();
    // Heights are measured only after widths are placed, so a height that depends on a child's
    // width sees the new one.
    calculateLayoutInputVertical();
    setLayoutVertical();
    RectTransform* rt = rectTransform();
    laidOutSize_ = rt ? rt->rect().size() : Vector2::zero;
    laidOutChildren_ = rectChildren_.size();
    // Cleared last, so that a setDirty() call caused by the fitting or placing above does not
    // leave the group flagged.
    dirty_ = false;
}

void LayoutGroup::lateUpdate() {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    std::size_t active = 0;
    for (std::size_t i = 0; i < rt->childCount(); ++i)
        if (rt->getChild(i)->gameObject()->activeInHierarchy() &&
            !LayoutElement::ignores(dynamic_cast<RectTransform*>(rt->getChild(i))))
            ++active;
    if (dirty_ || !(rt->rect().size() == laidOutSize_) || active != laidOutChildren_)
        LayoutRebuilder::markLayoutForRebuild(rt);
}

QELT_REFLECT(LayoutGroup) {
    cls.base<Behaviour>();
    cls.property("childAlignment", &LayoutGroup::childAlignment, &LayoutGroup::setChildAlignment);
    // Each side is changed on a copy of the padding and stored through setPadding(), so that a
    // write through reflection queues a rebuild too.
    cls.property(
        "paddingLeft", [](const LayoutGroup& g) { return g.padding().left; },
        [](LayoutGroup& g, int v) {
            RectOffset p = g.padding();
            p.left = v;
            g.setPadding(p);
        });
    cls.property(
        "paddingRight", [](const LayoutGroup& g) { return g.padding().right; },
        [](LayoutGroup& g, int v) {
            RectOffset p = g.padding();
            p.right = v;
            g.setPadding(p);
        });
    cls.property(
        "paddingTop", [](const LayoutGroup& g) { return g.padding().top; },
        [](LayoutGroup& g, int v) {
            RectOffset p = g.padding();
            p.top = v;
            g.setPadding(p);
        });
    cls.property(
        "paddingBottom", [](const LayoutGroup& g) { return g.padding().bottom; },
        [](LayoutGroup& g, int v) {
            RectOffset p = g.padding();
            p.bottom = v;
            g.setPadding(p);
        });
    cls.property("minWidth", &LayoutGroup::minWidth);
    cls.property("preferredWidth", &LayoutGroup::preferredWidth);
    cls.property("minHeight", &LayoutGroup::minHeight);
    cls.property("preferredHeight", &LayoutGroup::preferredHeight);
    cls.method("CalculateLayoutInputHorizontal", &LayoutGroup::calculateLayoutInputHorizontal);
    cls.method("CalculateLayoutInputVertical", &LayoutGroup::calculateLayoutInputVertical);
    cls.method("SetLayoutHorizontal", &LayoutGroup::setLayoutHorizontal);
    cls.method("SetLayoutVertical", &LayoutGroup::setLayoutVertical);
    cls.method("SetDirty", &LayoutGroup::setDirty);
    cls.method("LayoutNow", &LayoutGroup::layoutNow);
}

}  // namespace qelt
