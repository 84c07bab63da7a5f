#pragma once

#include "engine/physics/Collider.h"

namespace qelt {

// Receiver of the overlap events (begin, continue, end) of 3D trigger volumes. The physics source
// finds receivers among the components of the objects involved and calls them.
class ITriggerHandler {
public:
    virtual ~ITriggerHandler() = default;
    virtual void OnTriggerEnter(Collider* other) = 0;
    virtual void OnTriggerStay(Collider* other) = 0;
    virtual void OnTriggerExit(Collider* other) = 0;
};

}  // namespace qelt
