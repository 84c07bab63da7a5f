/*
 * Resizes a rectangle, per axis, to the minimum or preferred size that LayoutUtility reports for
 * it. Setters, enabling and dimension changes only queue a layout rebuild through setDirty; fitNow
 * does the resizing.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/LayoutUtility.h"

namespace qelt {

void ContentSizeFitter::fitNow() {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    if (!rt) return;
    // Width comes before height, so a height that depends on the width, as with wrapped text, is
    // asked for after the width is fitted.
    for (int axis = 0; axis < 2; ++axis) {
        if (fit_[axis] == FitMode::Unconstrained) continue;
        const float size = fit_[axis] == FitMode::MinSize ? LayoutUtility::getMinSize(rt, axis)
                                                          : LayoutUtility::getPreferredSize(rt, axis);
        const float current = axis == 0 ? rt->rect().width : rt->rect().height;
        // A resize can come back through onRectTransformDimensionsChange and queue another fit;
        // skipping an equal size lets this settle.
        if (current != size)
            rt->setSizeWithCurrentAnchors(
                axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
    }
}

void ContentSizeFitter::setDirty() {
    LayoutRebuilder::markLayoutForRebuild(dynamic_cast<RectTransform*>(transform()));
}

QELT_REFLECT(ContentSizeFitter) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<ContentSizeFitter::FitMode>(
        "FitMode", {{"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
                    {"MinSize", ContentSizeFitter::FitMode::MinSize},
                    {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}});
    cls.property("horizontalFit", &ContentSizeFitter::horizontalFit, &ContentSizeFitter::setHorizontalFit);
    cls.property("verticalFit", &ContentSizeFitter::verticalFit, &ContentSizeFitter::setVerticalFit);
    // Both names run the full fit, so calling either one sizes both axes.
    cls.method("SetLayoutHorizontal", &ContentSizeFitter::fitNow);
    cls.method("SetLayoutVertical", &ContentSizeFitter::fitNow);
}

}  // namespace qelt
