#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// A static property of a registered class: a getter without arguments and an optional setter
// taking the value. ClassBuilder::staticProperty instantiates the instance form of both accessors
// as well, which a getter without arguments cannot satisfy, so this builds the static form alone.
template <class T, class G>
void addStaticProperty(ClassBuilder<T>& cls, std::string_view name, G getter)
{
    ClassInfo& info = cls.info();
    auto get = reflect_detail::makeOverload<T, false>(&info, true, std::move(getter));
    const TypeInfo* type = get->result();
    const Overload* g = &info.addOverload({}, true, std::move(get));
    info.addProperty(std::make_unique<PropertyInfo>(std::string(name), &info, type, true, g, nullptr));
}

template <class T, class G, class S>
void addStaticProperty(ClassBuilder<T>& cls, std::string_view name, G getter, S setter)
{
    ClassInfo& info = cls.info();
    auto get = reflect_detail::makeOverload<T, false>(&info, true, std::move(getter));
    auto set = reflect_detail::makeOverload<T, false>(&info, true, std::move(setter));
    const TypeInfo* type = get->result();
    const Overload* g = &info.addOverload({}, true, std::move(get));
    const Overload* s = &info.addOverload({}, true, std::move(set));
    info.addProperty(std::make_unique<PropertyInfo>(std::string(name), &info, type, true, g, s));
}

} // namespace qelt
