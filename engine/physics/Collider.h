#pragma once

#include "engine/core/Component.h"

namespace qelt {

// A 3D collision shape on a scene object; a trigger reports overlaps instead of contacts.
class Collider : public Component {
    QELT_OBJECT(Collider)
public:
    bool isTrigger = false;
};

}  // namespace qelt
