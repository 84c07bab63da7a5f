/*
 * Stores one object's methods and fields by name; invoke and field throw on a miss, while
 * hasMethod lets a caller ask first. Methods receive the object as self, so their closures need
 * not capture it.
 */
#include "engine/android/JavaObject.h"

#include "engine/android/AndroidJavaException.h"

namespace qelt {

void JavaObject::defineMethod(std::string name, Method method) {
    // A second definition under the same name replaces the first, as there is no overloading.
    methods_[std::move(name)] = std::move(method);
}

bool JavaObject::hasMethod(std::string_view name) const {
    return methods_.find(name) != methods_.end();
}

JavaValue JavaObject::invoke(std::string_view name, JavaArgs args) {
    auto found = methods_.find(name);
    if (found == methods_.end()) throw AndroidJavaException::noSuchMethod(className_, std::string(name));
    // A copy, so that a method may redefine itself while it runs.
    Method method = found->second;
    return method(*this, args);
}

JavaValue JavaObject::field(std::string_view name) const {
    auto found = fields_.find(name);
    if (found == fields_.end()) throw AndroidJavaException::noSuchField(className_, std::string(name));
    return found->second;
}

void JavaObject::setField(std::string name, JavaValue value) {
    fields_[std::move(name)] = std::move(value);
}

}  // namespace qelt
