#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/android/JavaValue.h"

namespace qelt {

// An object on the Java side of the bridge, as the substitute native side builds it: its class name,
// its fields and its methods by name (closures that carry the object's own state).
class JavaObject : public std::enable_shared_from_this<JavaObject> {
public:
    using Method = std::function<JavaValue(JavaObject& self, JavaArgs args)>;

    explicit JavaObject(std::string className) : className_(std::move(className)) {}
    virtual ~JavaObject() = default;

    const std::string& className() const noexcept { return className_; }

    void defineMethod(std::string name, Method method);
    bool hasMethod(std::string_view name) const;
    // Throws AndroidJavaException (NoSuchMethodError) when the object has no such method.
    JavaValue invoke(std::string_view name, JavaArgs args);

    // Throws AndroidJavaException (NoSuchFieldError) for a field that was never set.
    JavaValue field(std::string_view name) const;
    void setField(std::string name, JavaValue value);

private:
    std::string className_;
    std::map<std::string, Method, std::less<>> methods_;
    std::map<std::string, JavaValue, std::less<>> fields_;
};

}  // namespace qelt
