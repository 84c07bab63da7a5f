#pragma once

#include <memory>

#include "engine/physics/Collision2D.h"

namespace qelt {

// Receiver of the events of 2D contacts (begin, continue, end). The physics source finds receivers
// among the components of the objects involved and calls them.
class ICollision2DHandler {
public:
    virtual ~ICollision2DHandler() = default;
    virtual void OnCollisionEnter2D(const std::shared_ptr<Collision2D>& other) = 0;
    virtual void OnCollisionStay2D(const std::shared_ptr<Collision2D>& other) = 0;
    virtual void OnCollisionExit2D(const std::shared_ptr<Collision2D>& other) = 0;
};

}  // namespace qelt
