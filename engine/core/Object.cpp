#include "engine/core/Object.h"

#include <atomic>

namespace qelt {

namespace {
std::atomic<Object::InstanceId> nextInstanceId{1};
}

DestroyedObjectError::DestroyedObjectError(std::string_view typeName)
    : std::logic_error("The object of type '" + std::string(typeName) +
                       "' has been destroyed but you are still trying to access it.") {}

Object::Object(std::string name)
    : id_(nextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      name_(std::move(name)),
      lifeline_(std::make_shared<ObjectLifeline>()) {
    lifeline_->object = this;
}

Object::~Object() {
    lifeline_->destroyed = true;
    lifeline_->object = nullptr;
}

const std::string& Object::name() const {
    checkAlive();
    return name_;
}

void Object::setName(std::string name) {
    checkAlive();
    name_ = std::move(name);
}

void Object::checkAlive() const {
    if (lifeline_->destroyed) throw DestroyedObjectError(typeName());
}

} // namespace qelt
