#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Registers a static property whose accessors take no instance. ClassBuilder::staticProperty also
// instantiates the instance form of the accessors, which an argument-less getter cannot satisfy,
// so the engine's static services (Time, Application, Screen...) register through this.
template <class T, class G>
void reflectStatic(ClassBuilder<T>& cls, std::string_view name, G getter) {
    ClassInfo& info = cls.info();
    auto get = reflect_detail::makeOverload<T, false>(&info, true, std::move(getter));
    const TypeInfo* type = get->result();
    const Overload* g = &info.addOverload({}, true, std::move(get));
    info.addProperty(std::make_unique<PropertyInfo>(std::string(name), &info, type, true, g, nullptr));
}

template <class T, class G, class S>
void reflectStatic(ClassBuilder<T>& cls, std::string_view name, G getter, S setter) {
    ClassInfo& info = cls.info();
    auto get = reflect_detail::makeOverload<T, false>(&info, true, std::move(getter));
    auto set = reflect_detail::makeOverload<T, false>(&info, true, std::move(setter));
    const TypeInfo* type = get->result();
    const Overload* g = &info.addOverload({}, true, std::move(get));
    const Overload* s = &info.addOverload({}, true, std::move(set));
    info.addProperty(std::make_unique<PropertyInfo>(std::string(name), &info, type, true, g, s));
}

} // namespace qelt
