#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

// The iOS counterpart of AndroidActionHandler: an empty component.
class IosActionHandler : public Behaviour {
    QELT_OBJECT(IosActionHandler)
};

}  // namespace qelt
