#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/android/JavaValue.h"

namespace qelt {

class JavaClass;
class JavaObject;

// The engine's handle on a Java object: calls of its methods and reads of its fields by name, and of
// its class's static members. A default handle is Java's null. Every failure is an AndroidJavaException.
class AndroidJavaObject {
public:
    AndroidJavaObject() = default;
    explicit AndroidJavaObject(std::shared_ptr<JavaObject> object);
    // A new instance of the class with that qualified name.
    explicit AndroidJavaObject(const std::string& className, std::vector<JavaValue> args = {});
    virtual ~AndroidJavaObject() = default;

    bool isNull() const noexcept { return !object_; }
    const std::shared_ptr<JavaObject>& raw() const noexcept { return object_; }
    // The qualified class name, empty for null.
    std::string className() const;

    JavaValue call(std::string_view method, std::vector<JavaValue> args = {}) const;
    template <class R = JavaValue, class... A>
    R callWith(std::string_view method, A&&... args) const {
        return call(method, {JavaValue(std::forward<A>(args))...}).template as<R>();
    }
    JavaValue get(std::string_view field) const;
    void set(std::string_view field, JavaValue value) const;

    JavaValue callStatic(std::string_view method, std::vector<JavaValue> args = {}) const;
    template <class R = JavaValue, class... A>
    R callStaticWith(std::string_view method, A&&... args) const {
        return callStatic(method, {JavaValue(std::forward<A>(args))...}).template as<R>();
    }
    JavaValue getStatic(std::string_view field) const;
    void setStatic(std::string_view field, JavaValue value) const;

    // The object a result holds, as a handle (null for a Java null).
    static AndroidJavaObject from(const JavaValue& value);

    friend bool operator==(const AndroidJavaObject& a, const AndroidJavaObject& b) {
        return a.object_ == b.object_ && a.class_ == b.class_;
    }

protected:
    const JavaClass& requireClass() const;
    const std::shared_ptr<JavaClass>& javaClass() const noexcept { return class_; }
    void setJavaClass(std::shared_ptr<JavaClass> cls) { class_ = std::move(cls); }

private:
    std::shared_ptr<JavaObject> object_;
    // Resolved on first static use for objects; set at construction for classes.
    mutable std::shared_ptr<JavaClass> class_;
};

}  // namespace qelt
