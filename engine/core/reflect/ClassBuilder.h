#pragma once

#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/reflect/ClassInfo.h"
#include "engine/core/reflect/TypeTraits.h"

namespace qelt {
namespace reflect_detail {

// Signature of anything callable: member functions, function pointers, functors.
template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool isMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    using Class = C;
    static constexpr bool isMember = true;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};

// A functor's call operator, seen as a plain function signature.
template <class F>
struct FunctorCall;
template <class R, class C, class... A>
struct FunctorCall<R (C::*)(A...) const> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct FunctorCall<R (C::*)(A...)> : FunctorCall<R (C::*)(A...) const> {};
template <class R, class C, class... A>
struct FunctorCall<R (C::*)(A...) const noexcept> : FunctorCall<R (C::*)(A...) const> {};
template <class R, class C, class... A>
struct FunctorCall<R (C::*)(A...) noexcept> : FunctorCall<R (C::*)(A...) const> {};

template <class F, bool Plain = std::is_member_function_pointer_v<F> || std::is_pointer_v<F>>
struct CallableTraits : FnTraits<F> {};
template <class F>
struct CallableTraits<F, false> : FunctorCall<decltype(&F::operator())> {};

template <class F>
struct Callable {
    using Traits = CallableTraits<F>;
    using Result = typename Traits::Result;
    using Args = typename Traits::Args;
    static constexpr bool isMember = std::is_member_function_pointer_v<F>;
};

template <class P>
constexpr bool isObjectReference =
    std::is_lvalue_reference_v<P> && std::is_base_of_v<Object, std::remove_cvref_t<P>>;

// The slot type that carries a parameter or result of type P.
template <class P>
using SlotOf = std::conditional_t<isObjectReference<P>, std::remove_cvref_t<P>*, std::remove_cvref_t<P>>;

template <class P>
ParamInfo paramInfo() {
    ParamInfo info;
    info.type = typeOf<SlotOf<P>>();
    info.nullable = !isObjectReference<P>;
    info.out = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
               !isObjectReference<P>;
    return info;
}

template <class Tuple, std::size_t First = 0>
std::vector<ParamInfo> paramInfos() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::vector<ParamInfo>{paramInfo<std::tuple_element_t<I + First, Tuple>>()...};
    }(std::make_index_sequence<std::tuple_size_v<Tuple> - First>{});
}

// Kinds whose argument slots are always temporaries made for the call.
template <class S>
constexpr bool isTemporarySlot = std::is_same_v<S, std::string> || IsVector<S>::value || IsMap<S>::value ||
                                 IsFunction<S>::value || IsShared<S>::value || IsRef<S>::value ||
                                 std::is_same_v<S, Value>;

// The argument for parameter type P from its slot. Value-type structs may live in the caller's
// storage, so by-value parameters of those are copied; other by-value slots are temporaries.
template <class P>
decltype(auto) argument(void* slot) {
    using S = SlotOf<P>;
    if constexpr (isObjectReference<P>) {
        S pointer = *static_cast<S*>(slot);
        if (!pointer) throw DestroyedObjectError(std::remove_cvref_t<P>::StaticTypeName);
        return static_cast<P>(*pointer);
    } else if constexpr (std::is_lvalue_reference_v<P>) {
        return static_cast<P>(*static_cast<S*>(slot));
    } else if constexpr (std::is_rvalue_reference_v<P>) {
        return std::move(*static_cast<S*>(slot));
    } else if constexpr (isTemporarySlot<S>) {
        return S(std::move(*static_cast<S*>(slot)));
    } else {
        return S(*static_cast<S*>(slot));
    }
}

// The instance as the member expects it.
template <class T>
T* castSelf(void* self) noexcept {
    if constexpr (std::is_base_of_v<Object, T>) {
        return static_cast<T*>(static_cast<Object*>(self));
    } else {
        return static_cast<T*>(self);
    }
}

template <class P, class T>
decltype(auto) selfArgument(T* self) {
    if constexpr (std::is_pointer_v<P>) {
        return static_cast<P>(self);
    } else {
        return static_cast<P>(*self);
    }
}

template <class R, class Call>
void storeResult(void* result, Call&& call) {
    if constexpr (std::is_void_v<R>) {
        call();
    } else if constexpr (isObjectReference<R>) {
        ::new (result) SlotOf<R>(&call());
    } else {
        ::new (result) SlotOf<R>(call());
    }
}

// Invoker of a member function, a self-first free function (instance use) or a static function.
// With `Fixed` (the function itself as a template argument) the call is direct; otherwise the
// callable stored in the overload is used.
template <class T, class F, bool SelfFirst, auto Fixed = nullptr>
void invokeCallable(const Overload& overload, void* self, void* const* args, void* result) {
    using C = Callable<F>;
    using Args = typename C::Args;
    using R = typename C::Result;
    static constexpr bool fixed = !std::is_same_v<decltype(Fixed), std::nullptr_t>;
    const F& f = [&]() -> const F& {
        if constexpr (fixed) {
            static constexpr F constant = Fixed;
            return constant;
        } else {
            return overload.target<F>();
        }
    }();
    if constexpr (C::isMember) {
        T* object = castSelf<T>(self);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            storeResult<R>(result, [&]() -> decltype(auto) {
                // The template argument itself, so that the compiler can inline a short member.
                if constexpr (fixed) return (object->*Fixed)(argument<std::tuple_element_t<I, Args>>(args[I])...);
                else return (object->*f)(argument<std::tuple_element_t<I, Args>>(args[I])...);
            });
        }(std::make_index_sequence<std::tuple_size_v<Args>>{});
    } else if constexpr (SelfFirst) {
        T* object = castSelf<T>(self);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            storeResult<R>(result, [&]() -> decltype(auto) {
                return f(selfArgument<std::tuple_element_t<0, Args>>(object),
                         argument<std::tuple_element_t<I + 1, Args>>(args[I])...);
            });
        }(std::make_index_sequence<std::tuple_size_v<Args> - 1>{});
    } else {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            storeResult<R>(result, [&]() -> decltype(auto) {
                return f(argument<std::tuple_element_t<I, Args>>(args[I])...);
            });
        }(std::make_index_sequence<std::tuple_size_v<Args>>{});
    }
}

template <class F>
std::shared_ptr<void> holdCallable(F f) {
    return std::make_shared<F>(std::move(f));
}

template <class T, bool SelfFirst, class F, auto Fixed = nullptr>
std::unique_ptr<Overload> makeOverload(const ClassInfo* owner, bool isStatic, F f) {
    using C = Callable<F>;
    using Args = typename C::Args;
    std::vector<ParamInfo> params;
    if constexpr (C::isMember || !SelfFirst) {
        params = paramInfos<Args>();
    } else {
        static_assert(std::tuple_size_v<Args> >= 1, "an instance function takes the instance first");
        params = paramInfos<Args, 1>();
    }
    return std::make_unique<Overload>(owner, isStatic, std::move(params), typeOf<SlotOf<typename C::Result>>(),
                                      &invokeCallable<T, F, SelfFirst, Fixed>, holdCallable(std::move(f)));
}

template <class T, class M>
void* memberAddress(const FieldInfo& field, void* self) {
    M T::*member = field.target<M T::*>();
    return &(castSelf<T>(self)->*member);
}

template <class V>
void* staticAddress(const FieldInfo& field, void*) {
    return const_cast<V*>(field.target<V*>());
}

template <class V>
void* constantAddress(const FieldInfo& field, void*) {
    return const_cast<V*>(&field.target<V>());
}

template <class T, class... A>
std::shared_ptr<T> constructShared(A... args) {
    return std::make_shared<T>(std::move(args)...);
}

template <class T, class... A>
T constructValue(A... args) {
    return T(std::move(args)...);
}

}  // namespace reflect_detail

// Registration of an enumeration: `builder.value("Text", LoadType::Text)` in declaration order.
template <class E>
class EnumBuilder {
public:
    explicit EnumBuilder(EnumInfo& info) : info_(info) {}
    EnumBuilder& value(std::string_view name, E value) {
        info_.add(name, static_cast<std::int64_t>(value));
        return *this;
    }
    EnumBuilder& values(std::initializer_list<std::pair<std::string_view, E>> list) {
        for (const auto& [name, value] : list) this->value(name, value);
        return *this;
    }

private:
    EnumInfo& info_;
};

// The registration block's view of a class: one call per exposed member, in declaration order.
//   QELT_REFLECT(Transform) {
//       cls.base<Component>();
//       cls.property("position", &Transform::position, &Transform::setPosition);
//       cls.method("SetParent", &Transform::setParent);
//   }
// Methods may be member functions of T (or of a base), or free functions and lambdas taking the
// instance first (T&, const T& or T*). Several calls with the same name add overloads.
template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    ClassInfo& info() noexcept { return info_; }

    // Script name, optionally under a dotted namespace: name("VeySDK", "Framework.SDK").
    ClassBuilder& name(std::string_view name, std::string_view scriptNamespace = {}) {
        info_.setName(name, scriptNamespace);
        return *this;
    }

    template <class B>
    ClassBuilder& base() {
        static_assert(std::is_base_of_v<B, T>, "base<B>() needs a base class of T");
        info_.setBase(&classInfo<B>(), [](void* self) -> void* {
            if constexpr (std::is_base_of_v<Object, T>) {
                return self;  // engine objects are always passed as their Object*
            } else {
                return static_cast<B*>(static_cast<T*>(self));
            }
        });
        return *this;
    }

    template <class M, class C>
    ClassBuilder& field(std::string_view name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>, "field of another class");
        addField<C, M>(name, member, std::is_const_v<M>);
        return *this;
    }
    template <class M, class C>
    ClassBuilder& readOnlyField(std::string_view name, M C::*member) {
        addField<C, M>(name, member, true);
        return *this;
    }

    // A static variable, readable and writable (read-only when const).
    template <class V>
    ClassBuilder& staticField(std::string_view name, V* variable) {
        using Plain = std::remove_cv_t<V>;
        info_.addField(std::make_unique<FieldInfo>(std::string(name), &info_, typeOf<Plain>(), true,
                                                   std::is_const_v<V>, &reflect_detail::staticAddress<V>,
                                                   std::make_shared<V*>(variable)));
        return *this;
    }
    template <class V>
    ClassBuilder& readOnlyStaticField(std::string_view name, V* variable) {
        using Plain = std::remove_cv_t<V>;
        info_.addField(std::make_unique<FieldInfo>(std::string(name), &info_, typeOf<Plain>(), true, true,
                                                   &reflect_detail::staticAddress<V>,
                                                   std::make_shared<V*>(variable)));
        return *this;
    }
    // A read-only static holding a copy of `value` (C++ constants, constexpr members).
    template <class V>
    ClassBuilder& constant(std::string_view name, V value) {
        info_.addField(std::make_unique<FieldInfo>(std::string(name), &info_, typeOf<V>(), true, true,
                                                   &reflect_detail::constantAddress<V>,
                                                   std::make_shared<V>(std::move(value))));
        return *this;
    }

    // Getter: member function or function taking the instance; setter likewise with one value.
    template <class G>
    ClassBuilder& property(std::string_view name, G getter) {
        addProperty<false>(name, &getter, static_cast<int*>(nullptr));
        return *this;
    }
    template <class G, class S>
    ClassBuilder& property(std::string_view name, G getter, S setter) {
        addProperty<false>(name, &getter, &setter);
        return *this;
    }
    template <class S>
    ClassBuilder& writeOnlyProperty(std::string_view name, S setter) {
        addProperty<false>(name, static_cast<int*>(nullptr), &setter);
        return *this;
    }
    template <class G>
    ClassBuilder& staticProperty(std::string_view name, G getter) {
        addProperty<true>(name, &getter, static_cast<int*>(nullptr));
        return *this;
    }
    template <class G, class S>
    ClassBuilder& staticProperty(std::string_view name, G getter, S setter) {
        addProperty<true>(name, &getter, &setter);
        return *this;
    }
    template <class S>
    ClassBuilder& writeOnlyStaticProperty(std::string_view name, S setter) {
        addProperty<true>(name, static_cast<int*>(nullptr), &setter);
        return *this;
    }

    template <class F>
    ClassBuilder& method(std::string_view name, F f) {
        info_.addOverload(name, false, reflect_detail::makeOverload<T, true>(&info_, false, std::move(f)));
        return *this;
    }
    template <class F>
    ClassBuilder& staticMethod(std::string_view name, F f) {
        info_.addOverload(name, true, reflect_detail::makeOverload<T, false>(&info_, true, std::move(f)));
        return *this;
    }
    // The same with the function as a template argument (method<&T::update>("Update")): the
    // invoker calls it directly, the fastest form for members scripts call per frame.
    template <auto F>
    ClassBuilder& method(std::string_view name) {
        info_.addOverload(name, false,
                          reflect_detail::makeOverload<T, true, decltype(F), F>(&info_, false, F));
        return *this;
    }
    template <auto F>
    ClassBuilder& staticMethod(std::string_view name) {
        info_.addOverload(name, true, reflect_detail::makeOverload<T, false, decltype(F), F>(&info_, true, F));
        return *this;
    }

    // A constructor for scripts: `T(args...)` / `T.new(args...)`. Engine objects have none;
    // other classes are created as shared records (std::shared_ptr<T>) unless `byValue`.
    template <class... A>
    ClassBuilder& constructor() {
        static_assert(!std::is_base_of_v<Object, T>, "engine objects are created by the engine");
        info_.addConstructor(
            reflect_detail::makeOverload<T, false>(&info_, true, &reflect_detail::constructShared<T, A...>));
        return *this;
    }
    template <class... A>
    ClassBuilder& valueConstructor() {
        info_.addConstructor(
            reflect_detail::makeOverload<T, false>(&info_, true, &reflect_detail::constructValue<T, A...>));
        return *this;
    }
    // A constructor from any function returning the new instance.
    template <class F>
    ClassBuilder& constructor(F f) {
        info_.addConstructor(reflect_detail::makeOverload<T, false>(&info_, true, std::move(f)));
        return *this;
    }

    // An enumeration reachable as `T.name` (and as the enum's own type name in settings texts).
    template <class E>
    EnumBuilder<E> enumeration(std::string_view name) {
        EnumInfo& e = enumInfo<E>();
        e.setName(name, std::string(info_.fullName()) + "." + std::string(name));
        e.setType(typeOf<E>());
        info_.addEnum(&e);
        return EnumBuilder<E>(e);
    }
    template <class E>
    ClassBuilder& enumeration(std::string_view name, std::initializer_list<std::pair<std::string_view, E>> list) {
        enumeration<E>(name).values(list);
        return *this;
    }

    // A registered class reachable as `T.Name` (a nested type).
    template <class N>
    ClassBuilder& nested() {
        info_.addNested(&classInfo<N>());
        return *this;
    }

private:
    template <class C, class M>
    void addField(std::string_view name, M C::*member, bool readOnly) {
        using Plain = std::remove_cv_t<M>;
        info_.addField(std::make_unique<FieldInfo>(std::string(name), &info_, typeOf<Plain>(), false, readOnly,
                                                   &reflect_detail::memberAddress<C, M>,
                                                   std::make_shared<M C::*>(member)));
    }

    template <bool isStatic, class G, class S>
    void addProperty(std::string_view name, G* getter, S* setter) {
        std::unique_ptr<Overload> get;
        std::unique_ptr<Overload> set;
        const TypeInfo* type = nullptr;
        if constexpr (!std::is_same_v<G, int>) {
            get = reflect_detail::makeOverload<T, !isStatic>(&info_, isStatic, std::move(*getter));
            type = get->result();
        }
        if constexpr (!std::is_same_v<S, int>) {
            set = reflect_detail::makeOverload<T, !isStatic>(&info_, isStatic, std::move(*setter));
            if (!type) type = set->params()[0].type;
        }
        const Overload* g = get ? &info_.addOverload({}, isStatic, std::move(get)) : nullptr;
        const Overload* s = set ? &info_.addOverload({}, isStatic, std::move(set)) : nullptr;
        info_.addProperty(std::make_unique<PropertyInfo>(std::string(name), &info_, type, isStatic, g, s));
    }

    ClassInfo& info_;
};

}  // namespace qelt
