#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qelt {

class Object;

// Destroys an engine object. Scene objects and components leave the scene at once: their
// onDisable and onDestroy steps run now, references to them read as null, and their memory is
// freed at the end of the frame, so code still holding a raw pointer stays safe until then.
// With a delay, the same happens once that much game time has passed.
void destroy(Object* object, double delaySeconds = 0.0);
// The same, but the memory is freed before returning.
void destroyImmediate(Object* object);

// Raised when C++ code uses an engine object after it has been destroyed.
class DestroyedObjectError : public std::logic_error {
public:
    explicit DestroyedObjectError(std::string_view typeName);
};

// Shared between an object and every weak reference to it. `object` is cleared when the
// object is freed; `destroyed` is set as soon as the object is destroyed (it may be freed later).
struct ObjectLifeline {
    Object* object = nullptr;
    bool destroyed = false;
    // Set by a holder that keeps what it knows of the object between frames instead of asking
    // again: the object's destruction, and for a behaviour every change of whether it is active and
    // enabled, then moves `watchedChanges`, one counter for all watched objects.
    bool watched = false;
    inline static std::uint64_t watchedChanges = 0;
    void changed() noexcept {
        if (watched) ++watchedChanges;
    }
};

// Declares the engine type name of an Object subclass (used in errors and by the registry).
#define QELT_OBJECT(ClassName)                                     \
public:                                                            \
    static constexpr std::string_view StaticTypeName = #ClassName; \
    std::string_view typeName() const override {                   \
        return StaticTypeName;                                     \
    }                                                              \
                                                                   \
private:

// Base of every engine object: an instance id, a name and a destroyed state.
// Objects are owned by the engine (scenes own scene objects, scene objects own components);
// everything else holds them through Ref<T>, which turns null once the object is destroyed.
class Object {
public:
    using InstanceId = std::int32_t;

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    static constexpr std::string_view StaticTypeName = "Object";
    virtual std::string_view typeName() const { return StaticTypeName; }

    InstanceId instanceId() const noexcept { return id_; }
    // A component's name is the name of its scene object.
    virtual const std::string& name() const;
    virtual void setName(std::string name);

    bool isDestroyed() const noexcept { return lifeline_->destroyed; }
    // Throws DestroyedObjectError when this object has been destroyed.
    void checkAlive() const;

    const std::shared_ptr<ObjectLifeline>& lifeline() const noexcept { return lifeline_; }

    // True when `object` is null or destroyed: the test scripts use on engine references.
    static bool isNull(const Object* object) noexcept { return object == nullptr || object->isDestroyed(); }

protected:
    explicit Object(std::string name = {});
    // Marks the object destroyed; subclasses extend it with their own teardown.
    void markDestroyed() noexcept {
        lifeline_->destroyed = true;
        lifeline_->changed();
    }
    // What destroy() does for this kind of object; plain objects are only marked.
    virtual void destroyObject(bool immediate);

    friend void destroy(Object* object, double delaySeconds);
    friend void destroyImmediate(Object* object);

private:
    InstanceId id_;
    std::string name_;
    std::shared_ptr<ObjectLifeline> lifeline_;
};

// A weak reference to an engine object. It never dangles: once the object is destroyed,
// get() returns nullptr and operator-> throws DestroyedObjectError.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : lifeline_(object ? object->lifeline() : nullptr) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : lifeline_(other.lifeline()) {}

    // The live object, or nullptr when empty or destroyed.
    T* get() const noexcept {
        if (!lifeline_ || lifeline_->destroyed || !lifeline_->object) return nullptr;
        return static_cast<T*>(lifeline_->object);
    }
    // The object even while it is destroyed but not yet freed (for teardown code).
    T* getEvenIfDestroyed() const noexcept {
        return lifeline_ ? static_cast<T*>(lifeline_->object) : nullptr;
    }
    T* operator->() const { return &checked(); }
    T& operator*() const { return checked(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    bool empty() const noexcept { return !lifeline_; }
    bool isNull() const noexcept { return get() == nullptr; }
    void reset() noexcept { lifeline_.reset(); }
    const std::shared_ptr<ObjectLifeline>& lifeline() const noexcept { return lifeline_; }

    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.lifeline_ == b.lifeline_; }
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.getEvenIfDestroyed() == b; }

private:
    T& checked() const {
        if (!lifeline_) throw DestroyedObjectError(T::StaticTypeName);
        if (lifeline_->destroyed || !lifeline_->object) throw DestroyedObjectError(T::StaticTypeName);
        return *static_cast<T*>(lifeline_->object);
    }
    std::shared_ptr<ObjectLifeline> lifeline_;
};

}  // namespace qelt
