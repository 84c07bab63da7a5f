#pragma once

#include "engine/math/Vector2.h"

namespace qelt {

// A component that can veto pointer hits on the elements at and below its scene object
// (masks, canvas groups, alpha tests).
class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    virtual bool isRaycastLocationValid(const Vector2& screenPoint) const = 0;
};

}  // namespace qelt
