#pragma once

namespace qelt {

class RectTransform;

// What an element asks of a layout: a text its laid-out size, a layout group its children's
// total; anything else nothing (its current size when the layout does not control it).
class LayoutUtility {
public:
    static float getMinSize(RectTransform* rect, int axis);
    static float getPreferredSize(RectTransform* rect, int axis);
    static float getFlexibleSize(RectTransform* rect, int axis);
};

}  // namespace qelt
