#pragma once

#include <memory>

#include "engine/physics/Collision.h"

namespace qelt {

// Receiver of the events of 3D contacts (begin, continue, end). The physics source finds receivers
// among the components of the objects involved and calls them.
class ICollisionHandler {
public:
    virtual ~ICollisionHandler() = default;
    virtual void OnCollisionEnter(const std::shared_ptr<Collision>& other) = 0;
    virtual void OnCollisionStay(const std::shared_ptr<Collision>& other) = 0;
    virtual void OnCollisionExit(const std::shared_ptr<Collision>& other) = 0;
};

}  // namespace qelt
