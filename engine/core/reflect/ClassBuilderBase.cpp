/*
 * Turns the loose pieces of a class registration into the records of one ClassInfo, info_.
 * Methods, constructors and property accessors go through makeOverload, which packs a Callable
 * into a heap Overload that info_ then owns. The records point back to info_, so that ClassInfo
 * must keep its address while they are in use. Shorter overloads for default arguments are derived
 * from a full Overload that already exists.
 */
#include "engine/core/reflect/ClassBuilderBase.h"

#include <string>
#include <utility>

namespace qelt {

void ClassBuilderBase::setName(std::string_view name, std::string_view scriptNamespace) {
    info_.setName(name, scriptNamespace);
}

void ClassBuilderBase::setBase(const ClassInfo* base, void* (*toBase)(void*)) {
    info_.setBase(base, toBase);
}

// Moves the parameters and the holder out of `callable`, so a Callable can be turned into an
// Overload only once. A set holder wins over the bytes; without one the Overload copies `size`
// bytes, and the caller's buffer need not outlive the call.
std::unique_ptr<Overload> ClassBuilderBase::makeOverload(bool isStatic, Callable& callable) {
    if (callable.holder) {
        return std::make_unique<Overload>(&info_, isStatic, std::move(callable.params), callable.result,
                                          callable.invoker, std::move(callable.holder));
    }
    return std::make_unique<Overload>(&info_, isStatic, std::move(callable.params), callable.result,
                                      callable.invoker, callable.bytes, callable.size);
}

const Overload& ClassBuilderBase::addMethod(std::string_view method, bool isStatic, Callable callable) {
    return info_.addOverload(method, isStatic, makeOverload(isStatic, callable));
}

void ClassBuilderBase::addConstructor(Callable callable) {
    info_.addConstructor(makeOverload(true, callable));
}

void ClassBuilderBase::addProperty(std::string_view name, bool isStatic, Callable* getter, Callable* setter) {
    const TypeInfo* type = nullptr;
    // The type has to be read here, before makeOverload below moves the params away. The getter's
    // result takes precedence; the setter's parameter counts only when there is no getter.
    if (getter)
        type = getter->result;
    else if (setter && !setter->params.empty())
        type = setter->params[0].type;
    const Overload* g = getter ? &info_.addOverload({}, isStatic, makeOverload(isStatic, *getter)) : nullptr;
    const Overload* s = setter ? &info_.addOverload({}, isStatic, makeOverload(isStatic, *setter)) : nullptr;
    info_.addProperty(std::make_unique<PropertyInfo>(std::string(name), &info_, type, isStatic, g, s));
}

void ClassBuilderBase::addField(std::string_view name, const TypeInfo* type, bool isStatic, bool readOnly,
                                FieldInfo::Address address, const void* target, std::size_t size) {
    info_.addField(std::make_unique<FieldInfo>(std::string(name), &info_, type, isStatic, readOnly, address,
                                               target, size));
}

void ClassBuilderBase::addDefaults(std::string_view method, bool isStatic, const Overload& full,
                                   std::size_t count, Overload::Invoker invoker,
                                   std::shared_ptr<void> holder) {
    const std::size_t arity = full.arity();
    // For full(a, b, c) and a count of 2 this adds (a, b) and then (a). Capping `left` at the
    // arity keeps end() - left from running past begin().
    for (std::size_t left = 1; left <= count && left <= arity; ++left) {
        std::vector<ParamInfo> params(full.params().begin(),
                                      full.params().end() - static_cast<std::ptrdiff_t>(left));
        info_.addOverload(
            method, isStatic,
            std::make_unique<Overload>(&info_, isStatic, std::move(params), full.result(), invoker, holder));
    }
}

void ClassBuilderBase::addEnum(EnumInfo& e, std::string_view name, const TypeInfo* type) {
    e.setName(name, std::string(info_.fullName()) + "." + std::string(name));
    e.setType(type);
    info_.addEnum(&e);
}

void ClassBuilderBase::addNested(const ClassInfo* nested) {
    info_.addNested(nested);
}

void ClassBuilderBase::setComponentFactory(std::unique_ptr<Component> (*create)(), std::string_view cppName) {
    info_.setComponentFactory(create, cppName);
}

}  // namespace qelt
