#pragma once

#include "engine/physics/Collider2D.h"

namespace qelt {

// Receiver of the overlap events (begin, continue, end) of 2D trigger volumes. The physics source
// finds receivers among the components of the objects involved and calls them.
class ITrigger2DHandler {
public:
    virtual ~ITrigger2DHandler() = default;
    virtual void OnTriggerEnter2D(Collider2D* other) = 0;
    virtual void OnTriggerStay2D(Collider2D* other) = 0;
    virtual void OnTriggerExit2D(Collider2D* other) = 0;
};

}  // namespace qelt
