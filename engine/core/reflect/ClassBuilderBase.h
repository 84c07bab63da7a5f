#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/reflect/ClassInfo.h"

namespace qelt {

class Component;

// The part of ClassBuilder that does not depend on the class: it turns the type-erased pieces
// each registration line produces into the registry's records, so that work is compiled once
// here instead of once per registered member.
class ClassBuilderBase {
public:
    // One callable as the template side describes it: its parameters, result and invoker, and
    // either the bytes of a trivially copyable callable or a holder keeping another one alive.
    struct Callable {
        std::vector<ParamInfo> params;
        const TypeInfo* result = nullptr;
        Overload::Invoker invoker = nullptr;
        const void* bytes = nullptr;
        std::size_t size = 0;
        std::shared_ptr<void> holder;
    };

    explicit ClassBuilderBase(ClassInfo& info) : info_(info) {}

    ClassInfo& info() noexcept { return info_; }

protected:
    void setName(std::string_view name, std::string_view scriptNamespace);
    void setBase(const ClassInfo* base, void* (*toBase)(void*));
    // A method overload (an unnamed accessor when `method` is empty).
    const Overload& addMethod(std::string_view method, bool isStatic, Callable callable);
    void addConstructor(Callable callable);
    // A property from its getter and/or setter (null when absent).
    void addProperty(std::string_view name, bool isStatic, Callable* getter, Callable* setter);
    void addField(std::string_view name, const TypeInfo* type, bool isStatic, bool readOnly,
                  FieldInfo::Address address, const void* target, std::size_t size);
    // Shorter overloads of `full` that take the last `count` arguments from `holder`, whose
    // invoker reads them from there: one overload per number of arguments left out.
    void addDefaults(std::string_view method, bool isStatic, const Overload& full, std::size_t count,
                     Overload::Invoker invoker, std::shared_ptr<void> holder);
    void addEnum(EnumInfo& e, std::string_view name, const TypeInfo* type);
    void addNested(const ClassInfo* nested);
    void setComponentFactory(std::unique_ptr<Component> (*create)(), std::string_view cppName);

    ClassInfo& info_;

private:
    std::unique_ptr<Overload> makeOverload(bool isStatic, Callable& callable);
};

}  // namespace qelt
