/*
 * Finds the layout overrides on a rectangle and queues a rebuild when they change. A setter that
 * alters a value, like enabling or disabling the component, ends in setDirty(), and layout code
 * reads the overrides back through on() and ignores(). A disabled element therefore counts as no
 * element at all.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/LayoutRebuilder.h"

namespace qelt {

// Accepts null, so a caller can pass the result of a failed cast straight in.
LayoutElement* LayoutElement::on(const RectTransform* rect) {
    if (!rect) return nullptr;
    auto* e = rect->gameObject()->getComponent<LayoutElement>();
    return e && e->isActiveAndEnabled() ? e : nullptr;
}

bool LayoutElement::ignores(const RectTransform* rect) {
    const LayoutElement* e = on(rect);
    return e && e->ignoreLayout_;
}

void LayoutElement::setDirty() {
    // The cast yields null when the object's transform is not a RectTransform, and marking null
    // does nothing.
    LayoutRebuilder::markLayoutForRebuild(dynamic_cast<RectTransform*>(transform()));
}

QELT_REFLECT(LayoutElement) {
    cls.base<Behaviour>();
    cls.component();
    cls.property("ignoreLayout", &LayoutElement::ignoreLayout, &LayoutElement::setIgnoreLayout);
    cls.property("minWidth", &LayoutElement::minWidth, &LayoutElement::setMinWidth);
    cls.property("minHeight", &LayoutElement::minHeight, &LayoutElement::setMinHeight);
    cls.property("preferredWidth", &LayoutElement::preferredWidth, &LayoutElement::setPreferredWidth);
    cls.property("preferredHeight", &LayoutElement::preferredHeight, &LayoutElement::setPreferredHeight);
    cls.property("flexibleWidth", &LayoutElement::flexibleWidth, &LayoutElement::setFlexibleWidth);
    cls.property("flexibleHeight", &LayoutElement::flexibleHeight, &LayoutElement::setFlexibleHeight);
    cls.property("layoutPriority", &LayoutElement::layoutPriority, &LayoutElement::setLayoutPriority);
}

}  // namespace qelt
