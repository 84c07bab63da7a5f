/*
 * Collects the registration blocks queued by the registrars, runs them when the registry is first
 * queried, and answers lookups by name or C++ type. add and addEnum only append under the mutex
 * and clear ready_. Each lookup goes through ensureReady, which has runPending drain both queues
 * and rebuild the three indexes. A block queued later clears ready_ again, so the next query
 * repeats the pass.
 */
#include "engine/core/reflect/Registry.h"

#include <typeinfo>

#include "engine/core/reflect/MathReflection.h"

namespace qelt {

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

Registry::Registry() {
    registerMathTypes();
}

void Registry::add(ClassInfo& info, std::function<void()> describe) {
    std::lock_guard lock(mutex_);
    pending_.emplace_back(&info, std::move(describe));
    ready_.store(false, std::memory_order_release);
}

void Registry::addEnum(EnumInfo& info, std::function<void()> describe) {
    std::lock_guard lock(mutex_);
    pendingEnums_.emplace_back(&info, std::move(describe));
    ready_.store(false, std::memory_order_release);
}

void Registry::ensureReady() {
    if (ready_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(mutex_);
    // A block that queries the registry while it runs sees what is registered so far.
    if (running_) return;
    runPending();
}

void Registry::runPending() {
    running_ = true;
    while (!pending_.empty() || !pendingEnums_.empty()) {
        // The queue is moved out before its blocks run because a block may itself add
        // registrations, and growing the vector being walked would invalidate the loop. The outer
        // loop picks up such additions.
        auto enums = std::move(pendingEnums_);
        pendingEnums_.clear();
        for (auto& [info, describe] : enums) {
            describe();
            enums_.push_back(info);
        }
        auto classes = std::move(pending_);
        pending_.clear();
        for (auto& [info, describe] : classes) {
            describe();
            info->markRegistered();
            classes_.push_back(info);
        }
    }
    byName_.clear();
    byType_.clear();
    enumsByName_.clear();
    for (const ClassInfo* c : classes_) {
        // Runs again for classes from earlier passes, so finalize must tolerate repetition. When
        // two classes share a full name, the later registration wins the index entry.
        const_cast<ClassInfo*>(c)->finalize();
        byName_[std::string(c->fullName())] = c;
        byType_[std::type_index(c->cppType())] = c;
        for (const EnumInfo* e : c->enums()) enumsByName_[std::string(e->fullName())] = e;
    }
    // Free-standing enums go in last, replacing a class's enum of the same full name.
    for (const EnumInfo* e : enums_) enumsByName_[std::string(e->fullName())] = e;
    running_ = false;
    ready_.store(true, std::memory_order_release);
}

const std::vector<const ClassInfo*>& Registry::classes() {
    ensureReady();
    return classes_;
}

const std::vector<const EnumInfo*>& Registry::enums() {
    ensureReady();
    return enums_;
}

const ClassInfo* Registry::find(std::string_view fullName) {
    ensureReady();
    auto it = byName_.find(fullName);
    return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::findComponentType(std::string_view name) {
    for (const ClassInfo* info : classes()) {
        if (!info->componentFactory()) continue;
        if (info->name() == name || info->fullName() == name || info->componentCppName() == name) return info;
    }
    return nullptr;
}

const EnumInfo* Registry::findEnum(std::string_view fullName) {
    ensureReady();
    auto it = enumsByName_.find(fullName);
    return it == enumsByName_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::find(const std::type_info& type) {
    ensureReady();
    auto it = byType_.find(std::type_index(type));
    return it == byType_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::classOf(const Object& object, const ClassInfo* fallback) {
    // Matches the exact type: a derived type without its own block yields fallback, not its base's
    // description.
    const ClassInfo* c = find(typeid(object));
    return c ? c : fallback;
}

}  // namespace qelt
