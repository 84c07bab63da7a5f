/*
 * Looks up static members by name and turns each miss into an AndroidJavaException that carries
 * the class name. Arguments are forwarded unchanged; counting and converting them is left to the
 * registered closures.
 */
#include "engine/android/JavaClass.h"

#include "engine/android/AndroidJavaException.h"
#include "engine/android/JavaObject.h"

namespace qelt {

void JavaClass::defineStaticMethod(std::string name, StaticMethod method) {
    methods_[std::move(name)] = std::move(method);
}

JavaValue JavaClass::invokeStatic(std::string_view name, JavaArgs args) const {
    auto found = methods_.find(name);
    if (found == methods_.end()) throw AndroidJavaException::noSuchMethod(name_, std::string(name));
    // The copy keeps the closure alive if the method replaces its own entry while running.
    StaticMethod method = found->second;
    return method(args);
}

JavaValue JavaClass::staticField(std::string_view name) const {
    auto found = fields_.find(name);
    if (found == fields_.end()) throw AndroidJavaException::noSuchField(name_, std::string(name));
    return found->second;
}

void JavaClass::setStaticField(std::string name, JavaValue value) {
    fields_[std::move(name)] = std::move(value);
}

std::shared_ptr<JavaObject> JavaClass::newInstance(JavaArgs args) const {
    if (!constructor_) throw AndroidJavaException::noSuchMethod(name_, "<init>");
    std::shared_ptr<JavaObject> object = constructor_(args);
    // A constructor that yields null counts as a failure, so callers need no null check.
    if (!object) throw AndroidJavaException("java.lang.InstantiationException: " + name_);
    return object;
}

}  // namespace qelt
