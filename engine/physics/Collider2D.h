#pragma once

#include "engine/core/Component.h"

namespace qelt {

// A 2D collision shape on a scene object; a trigger reports overlaps instead of contacts.
class Collider2D : public Component {
    QELT_OBJECT(Collider2D)
public:
    bool isTrigger = false;
};

}  // namespace qelt
