#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/android/JavaValue.h"

namespace qelt {

// A class on the Java side of the bridge: static methods and fields by name and, when it can be
// instantiated, a constructor.
class JavaClass {
public:
    using StaticMethod = std::function<JavaValue(JavaArgs args)>;
    using Constructor = std::function<std::shared_ptr<JavaObject>(JavaArgs args)>;

    explicit JavaClass(std::string name) : name_(std::move(name)) {}

    const std::string& name() const noexcept { return name_; }

    void defineStaticMethod(std::string name, StaticMethod method);
    // Throws AndroidJavaException (NoSuchMethodError) when the class has no such static method.
    JavaValue invokeStatic(std::string_view name, JavaArgs args) const;

    JavaValue staticField(std::string_view name) const;
    void setStaticField(std::string name, JavaValue value);

    void setConstructor(Constructor constructor) { constructor_ = std::move(constructor); }
    // Throws AndroidJavaException when the class has no constructor.
    std::shared_ptr<JavaObject> newInstance(JavaArgs args) const;

private:
    std::string name_;
    std::map<std::string, StaticMethod, std::less<>> methods_;
    std::map<std::string, JavaValue, std::less<>> fields_;
    Constructor constructor_;
};

}  // namespace qelt
