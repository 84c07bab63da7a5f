#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

// What the physics engine hands to the receivers of its trigger and contact events. These are the
// minimal records the event forwarders pass on to scripts, until the physics room supplies its own.
class Collider : public Component {
    QELT_OBJECT(Collider)
public:
    bool isTrigger = false;
};

class Collider2D : public Component {
    QELT_OBJECT(Collider2D)
public:
    bool isTrigger = false;
};

// One contact between two 3D colliders, seen from the receiving object.
struct Collision {
    Ref<Collider> collider;      // the other object's collider
    Ref<GameObject> gameObject;  // the other object
    Vector3 relativeVelocity{};
};

struct Collision2D {
    Ref<Collider2D> collider;       // the other object's collider
    Ref<Collider2D> otherCollider;  // the receiving object's collider
    Ref<GameObject> gameObject;     // the other object
    Vector2 relativeVelocity{};
};

// Receivers of the events of trigger volumes (overlap begin, continue, end) and of contacts. The
// physics source finds them among the components of the objects involved and calls them.
class ITriggerHandler {
public:
    virtual ~ITriggerHandler() = default;
    virtual void OnTriggerEnter(Collider* other) = 0;
    virtual void OnTriggerStay(Collider* other) = 0;
    virtual void OnTriggerExit(Collider* other) = 0;
};

class ITrigger2DHandler {
public:
    virtual ~ITrigger2DHandler() = default;
    virtual void OnTriggerEnter2D(Collider2D* other) = 0;
    virtual void OnTriggerStay2D(Collider2D* other) = 0;
    virtual void OnTriggerExit2D(Collider2D* other) = 0;
};

class ICollisionHandler {
public:
    virtual ~ICollisionHandler() = default;
    virtual void OnCollisionEnter(const std::shared_ptr<Collision>& other) = 0;
    virtual void OnCollisionStay(const std::shared_ptr<Collision>& other) = 0;
    virtual void OnCollisionExit(const std::shared_ptr<Collision>& other) = 0;
};

class ICollision2DHandler {
public:
    virtual ~ICollision2DHandler() = default;
    virtual void OnCollisionEnter2D(const std::shared_ptr<Collision2D>& other) = 0;
    virtual void OnCollisionStay2D(const std::shared_ptr<Collision2D>& other) = 0;
    virtual void OnCollisionExit2D(const std::shared_ptr<Collision2D>& other) = 0;
};

}  // namespace qelt
