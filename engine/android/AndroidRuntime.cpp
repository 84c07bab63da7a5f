/*
 * Keeps one process-wide map from qualified class name to class, with each access to the map under
 * a mutex.
 */
#include "engine/android/AndroidRuntime.h"

#include "engine/android/JavaClass.h"

namespace qelt {

AndroidRuntime& AndroidRuntime::instance() {
    static AndroidRuntime runtime;
    return runtime;
}

std::shared_ptr<JavaClass> AndroidRuntime::findClass(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto found = classes_.find(name);
    // The shared pointer keeps a class usable for its holder after removeClass or a redefinition.
    return found == classes_.end() ? nullptr : found->second;
}

std::shared_ptr<JavaClass> AndroidRuntime::defineClass(std::string name) {
    auto cls = std::make_shared<JavaClass>(name);
    std::lock_guard lock(mutex_);
    classes_[std::move(name)] = cls;
    return cls;
}

void AndroidRuntime::removeClass(std::string_view name) {
    std::lock_guard lock(mutex_);
    // find takes the string_view directly through std::less<>, so no std::string is built.
    if (auto found = classes_.find(name); found != classes_.end()) classes_.erase(found);
}

void AndroidRuntime::clear() {
    std::lock_guard lock(mutex_);
    classes_.clear();
}

}  // namespace qelt
