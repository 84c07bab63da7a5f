#pragma once

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/reflect/ClassBuilderBase.h"
#include "engine/core/reflect/ClassInfo.h"
#include "engine/core/reflect/TypeTraits.h"

namespace qelt {
namespace reflect_detail {

// Parameter lists as a bare type list: cheaper to instantiate than std::tuple.
template <class... A>
struct TypeList {};

// Signature of anything callable: member functions, function pointers, functors.
template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Result = R;
    using Args = TypeList<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (*)(A...)> {};

template <class F, bool Plain = std::is_member_function_pointer_v<F> || std::is_pointer_v<F>>
struct Callable : FnTraits<F> {};
template <class F>
struct Callable<F, false> : FnTraits<decltype(&F::operator())> {};

// How the invoker reaches the callable: a member function of the instance, a function taking the
// instance first, or a function without instance (static members, constructors).
enum class CallMode { Member, SelfFirst, Free };

template <class F, bool Instance>
constexpr CallMode modeOf = std::is_member_function_pointer_v<F> ? CallMode::Member
                            : Instance                           ? CallMode::SelfFirst
                                                                 : CallMode::Free;

template <class P>
constexpr bool isObjectReference =
    std::is_lvalue_reference_v<P>&& std::is_base_of_v<Object, std::remove_cvref_t<P>>;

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

// The parameters scripts pass: all of them, or all but the instance for SelfFirst.
template <CallMode M, class Args>
struct Params;
template <CallMode M, class... A>
struct Params<M, TypeList<A...>> {
    static std::vector<ParamInfo> list() { return {paramInfo<A>()...}; }
};
template <class S, class... A>
struct Params<CallMode::SelfFirst, TypeList<S, A...>> {
    static std::vector<ParamInfo> list() { return {paramInfo<A>()...}; }
};

// Kinds whose argument slots are always temporaries made for the call.
template <class S>
constexpr bool isTemporarySlot =
    std::is_same_v<S, std::string> || IsVector<S>::value || IsMap<S>::value || IsFunction<S>::value ||
    IsShared<S>::value || IsRef<S>::value || std::is_same_v<S, Value>;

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

// With `Fixed` (the function itself as a template argument) the call is direct; otherwise the
// callable stored in the overload is used.
template <class F, auto Fixed>
const F& callableOf(const Overload& overload) noexcept {
    if constexpr (std::is_same_v<decltype(Fixed), std::nullptr_t>) {
        return overload.target<F>();
    } else {
        static constexpr F constant = Fixed;
        return constant;
    }
}

// The call itself, one specialisation per call mode.
template <class T, class F, CallMode M, auto Fixed, class Args, class Seq>
struct Call;
template <class T, class F, auto Fixed, class... A, std::size_t... I>
struct Call<T, F, CallMode::Member, Fixed, TypeList<A...>, std::index_sequence<I...>> {
    static decltype(auto) run(const Overload& o, void* self, [[maybe_unused]] void* const* args) {
        // The template argument itself when there is one, so that the compiler can inline a short member.
        if constexpr (std::is_same_v<decltype(Fixed), std::nullptr_t>)
            return (castSelf<T>(self)->*callableOf<F, Fixed>(o))(argument<A>(args[I])...);
        else
            return (castSelf<T>(self)->*Fixed)(argument<A>(args[I])...);
    }
};
template <class T, class F, auto Fixed, class S, class... A, std::size_t... I>
struct Call<T, F, CallMode::SelfFirst, Fixed, TypeList<S, A...>, std::index_sequence<I...>> {
    static decltype(auto) run(const Overload& o, void* self, [[maybe_unused]] void* const* args) {
        return callableOf<F, Fixed>(o)(selfArgument<S>(castSelf<T>(self)), argument<A>(args[I])...);
    }
};
template <class T, class F, auto Fixed, class... A, std::size_t... I>
struct Call<T, F, CallMode::Free, Fixed, TypeList<A...>, std::index_sequence<I...>> {
    static decltype(auto) run(const Overload& o, void*, [[maybe_unused]] void* const* args) {
        return callableOf<F, Fixed>(o)(argument<A>(args[I])...);
    }
};

template <class R, class C>
void invoke(const Overload& overload, void* self, void* const* args, void* result) {
    if constexpr (std::is_void_v<R>) {
        C::run(overload, self, args);
    } else if constexpr (isObjectReference<R>) {
        ::new (result) SlotOf<R>(&C::run(overload, self, args));
    } else {
        ::new (result) SlotOf<R>(C::run(overload, self, args));
    }
}

template <class Args>
struct Arity;
template <class... A>
struct Arity<TypeList<A...>> {
    static constexpr std::size_t value = sizeof...(A);
};

// The type-erased description of one callable; ClassBuilderBase does the rest.
template <class T, bool Instance, class F, auto Fixed = nullptr>
ClassBuilderBase::Callable describe(const F& f) {
    using C = Callable<F>;
    using Args = typename C::Args;
    constexpr CallMode mode = modeOf<F, Instance>;
    constexpr std::size_t count = Arity<Args>::value - (mode == CallMode::SelfFirst ? 1 : 0);
    static_assert(mode != CallMode::SelfFirst || Arity<Args>::value >= 1,
                  "an instance function takes the instance first");
    ClassBuilderBase::Callable out;
    out.params = Params<mode, Args>::list();
    out.result = typeOf<SlotOf<typename C::Result>>();
    out.invoker = &invoke<typename C::Result, Call<T, F, mode, Fixed, Args, std::make_index_sequence<count>>>;
    if constexpr (!std::is_same_v<decltype(Fixed), std::nullptr_t>) {
        // The invoker calls the function directly and needs nothing stored.
    } else if constexpr (std::is_trivially_copyable_v<F>) {
        out.bytes = &f;
        out.size = sizeof(F);
    } else {
        out.holder = std::make_shared<F>(f);
    }
    return out;
}

// Trailing arguments a method registration supplies for callers that leave them out.
template <class... D>
struct DefaultArgs {
    const Overload* full;
    std::tuple<D...> values;
};

template <class... D, std::size_t... J>
void invokeWithDefaults(const Overload& overload, void* self, void* const* args, void* result,
                        std::index_sequence<J...>) {
    const auto& stored = overload.target<DefaultArgs<D...>>();
    const std::size_t arity = stored.full->arity();
    const std::size_t given = overload.arity();
    const std::size_t first = arity - sizeof...(D);
    // Fresh copies each call: the callee may move out of its argument slots.
    std::tuple<D...> copies = stored.values;
    // The argument list lives on the stack for the usual arities, so a call that leaves
    // arguments out allocates nothing.
    constexpr std::size_t kOnStack = 16;
    void* onStack[kOnStack + 1];
    std::vector<void*> onHeap;
    void** all = onStack;
    if (arity > kOnStack) {
        onHeap.resize(arity + 1);
        all = onHeap.data();
    }
    std::copy(args, args + given, all);
    std::fill(all + given, all + arity + 1, nullptr);
    ((first + J >= given ? (all[first + J] = &std::get<J>(copies)) : nullptr), ...);
    stored.full->invoke(self, all, result);
}

template <class... D>
void invokeDefaults(const Overload& overload, void* self, void* const* args, void* result) {
    invokeWithDefaults<D...>(overload, self, args, result, std::index_sequence_for<D...>{});
}

// The slot types of the last N parameters.
template <std::size_t N, class Args, class Kept = TypeList<>>
struct LastSlots;
template <std::size_t N, class A, class... Rest, class... Kept>
struct LastSlots<N, TypeList<A, Rest...>, TypeList<Kept...>> {
    using type =
        std::conditional_t<(sizeof...(Rest) + 1 <= N),
                           typename LastSlots<N, TypeList<Rest...>, TypeList<Kept..., SlotOf<A>>>::type,
                           typename LastSlots<N, TypeList<Rest...>, TypeList<Kept...>>::type>;
};
template <std::size_t N, class... Kept>
struct LastSlots<N, TypeList<>, TypeList<Kept...>> {
    using type = TypeList<Kept...>;
};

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

// Trailing arguments for a method's callers that leave them out: cls.method("F", &T::f, defaults(-1)).
template <class... D>
struct Defaults {
    std::tuple<D...> values;
};
template <class... D>
Defaults<std::decay_t<D>...> defaults(D&&... values) {
    return {std::tuple<std::decay_t<D>...>(std::forward<D>(values)...)};
}

// The registration block's view of a class: one call per exposed member, in declaration order.
//   QELT_REFLECT(Transform) {
//       cls.base<Component>();
//       cls.property("position", &Transform::position, &Transform::setPosition);
//       cls.method("SetParent", &Transform::setParent);
//   }
// Methods may be member functions of T (or of a base), or free functions and lambdas taking the
// instance first (T&, const T& or T*). Several calls with the same name add overloads.
// Each call only describes its callable's types; ClassBuilderBase builds the records.
template <class T>
class ClassBuilder : public ClassBuilderBase {
public:
    explicit ClassBuilder(ClassInfo& info) : ClassBuilderBase(info) {}

    // Script name, optionally under a dotted namespace: name("VeySDK", "Framework.SDK").
    ClassBuilder& name(std::string_view name, std::string_view scriptNamespace = {}) {
        setName(name, scriptNamespace);
        return *this;
    }

    template <class B>
    ClassBuilder& base() {
        static_assert(std::is_base_of_v<B, T>, "base<B>() needs a base class of T");
        setBase(&classInfo<B>(), [](void* self) -> void* {
            if constexpr (std::is_base_of_v<Object, T>) {
                return self;  // engine objects are always passed as their Object*
            } else {
                return static_cast<B*>(static_cast<T*>(self));
            }
        });
        return *this;
    }

    // Adding this component to a scene object first adds each of these that the object lacks
    // (they must be creatable components: their registrations call component()).
    template <class... Required>
    ClassBuilder& requireComponent() {
        static_assert(std::is_base_of_v<Component, T>, "requireComponent() needs a Component class");
        static_assert((std::is_base_of_v<Component, Required> && ...),
                      "requireComponent<R>() needs Component classes");
        (info_.addRequiredComponent(&classInfo<Required>()), ...);
        return *this;
    }

    // Scene-object templates may create this component by its script or C++ name.
    ClassBuilder& component() {
        static_assert(std::is_base_of_v<Component, T>, "component() needs a Component class");
        setComponentFactory([]() -> std::unique_ptr<Component> { return std::make_unique<T>(); },
                            T::StaticTypeName);
        return *this;
    }

    template <class M, class C>
    ClassBuilder& field(std::string_view name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>, "field of another class");
        addMemberField<C, M>(name, member, std::is_const_v<M>);
        return *this;
    }
    // An atomic member reads and writes through load() and store().
    template <class V, class C>
    ClassBuilder& field(std::string_view name, std::atomic<V> C::*member) {
        static_assert(std::is_base_of_v<C, T>, "field of another class");
        return property(
            name, [member](const T& self) { return (self.*member).load(); },
            [member](T& self, V value) { (self.*member).store(value); });
    }
    template <class M, class C>
    ClassBuilder& readOnlyField(std::string_view name, M C::*member) {
        addMemberField<C, M>(name, member, true);
        return *this;
    }

    // A static variable, readable and writable (read-only when const).
    template <class V>
    ClassBuilder& staticField(std::string_view name, V* variable) {
        addStaticField(name, variable, std::is_const_v<V>);
        return *this;
    }
    template <class V>
    ClassBuilder& staticField(std::string_view name, std::atomic<V>* variable) {
        return staticProperty(
            name, [variable] { return variable->load(); }, [variable](V value) { variable->store(value); });
    }
    template <class V>
    ClassBuilder& readOnlyStaticField(std::string_view name, V* variable) {
        addStaticField(name, variable, true);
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
        auto get = reflect_detail::describe<T, true>(getter);
        addProperty(name, false, &get, nullptr);
        return *this;
    }
    template <class G, class S>
    ClassBuilder& property(std::string_view name, G getter, S setter) {
        auto get = reflect_detail::describe<T, true>(getter);
        auto set = reflect_detail::describe<T, true>(setter);
        addProperty(name, false, &get, &set);
        return *this;
    }
    template <class S>
    ClassBuilder& writeOnlyProperty(std::string_view name, S setter) {
        auto set = reflect_detail::describe<T, true>(setter);
        addProperty(name, false, nullptr, &set);
        return *this;
    }
    // A property kept under its own name in a by-name store of the instance: the getter takes the
    // key (std::string getString(const std::string& key) const), the setter the key and the value.
    template <class R, class C, class V, class CS>
    ClassBuilder& keyedProperty(std::string_view key, R (C::*getter)(const std::string&) const,
                                void (CS::*setter)(const std::string&, V)) {
        const std::string* stored = &info_.keepText(key);
        return property(
            key, [getter, stored](const T& self) { return (self.*getter)(*stored); },
            [setter, stored](T& self, std::remove_cvref_t<V> value) { (self.*setter)(*stored, value); });
    }
    // Static accessors take no instance.
    template <class G>
    ClassBuilder& staticProperty(std::string_view name, G getter) {
        auto get = reflect_detail::describe<T, false>(getter);
        addProperty(name, true, &get, nullptr);
        return *this;
    }
    template <class G, class S>
    ClassBuilder& staticProperty(std::string_view name, G getter, S setter) {
        auto get = reflect_detail::describe<T, false>(getter);
        auto set = reflect_detail::describe<T, false>(setter);
        addProperty(name, true, &get, &set);
        return *this;
    }
    template <class S>
    ClassBuilder& writeOnlyStaticProperty(std::string_view name, S setter) {
        auto set = reflect_detail::describe<T, false>(setter);
        addProperty(name, true, nullptr, &set);
        return *this;
    }

    template <class F>
    ClassBuilder& method(std::string_view name, F f) {
        addMethod(name, false, reflect_detail::describe<T, true>(f));
        return *this;
    }
    // With trailing defaults: also callable without the last arguments.
    template <class F, class... D>
    ClassBuilder& method(std::string_view name, F f, Defaults<D...> values) {
        addWithDefaults<true>(name, addMethod(name, false, reflect_detail::describe<T, true>(f)), f, values);
        return *this;
    }
    template <class F>
    ClassBuilder& staticMethod(std::string_view name, F f) {
        addMethod(name, true, reflect_detail::describe<T, false>(f));
        return *this;
    }
    template <class F, class... D>
    ClassBuilder& staticMethod(std::string_view name, F f, Defaults<D...> values) {
        addWithDefaults<false>(name, addMethod(name, true, reflect_detail::describe<T, false>(f)), f, values);
        return *this;
    }
    // The same with the function as a template argument (method<&T::update>("Update")): the
    // invoker calls it directly, the fastest form for members scripts call per frame.
    template <auto F>
    ClassBuilder& method(std::string_view name) {
        addMethod(name, false, reflect_detail::describe<T, true, decltype(F), F>(F));
        return *this;
    }
    template <auto F>
    ClassBuilder& staticMethod(std::string_view name) {
        addMethod(name, true, reflect_detail::describe<T, false, decltype(F), F>(F));
        return *this;
    }

    // A constructor for scripts: `T(args...)` / `T.new(args...)`. Engine objects have none;
    // other classes are created as shared records (std::shared_ptr<T>) unless `byValue`.
    template <class... A>
    ClassBuilder& constructor() {
        static_assert(!std::is_base_of_v<Object, T>, "engine objects are created by the engine");
        addConstructor(reflect_detail::describe<T, false>(&reflect_detail::constructShared<T, A...>));
        return *this;
    }
    template <class... A>
    ClassBuilder& valueConstructor() {
        addConstructor(reflect_detail::describe<T, false>(&reflect_detail::constructValue<T, A...>));
        return *this;
    }
    // A constructor from any function returning the new instance.
    template <class F>
    ClassBuilder& constructor(F f) {
        addConstructor(reflect_detail::describe<T, false>(f));
        return *this;
    }

    // An enumeration reachable as `T.name` (and as the enum's own type name in settings texts).
    template <class E>
    EnumBuilder<E> enumeration(std::string_view name) {
        EnumInfo& e = enumInfo<E>();
        addEnum(e, name, typeOf<E>());
        return EnumBuilder<E>(e);
    }
    template <class E>
    ClassBuilder& enumeration(std::string_view name,
                              std::initializer_list<std::pair<std::string_view, E>> list) {
        enumeration<E>(name).values(list);
        return *this;
    }

    // A registered class reachable as `T.Name` (a nested type).
    template <class N>
    ClassBuilder& nested() {
        addNested(&classInfo<N>());
        return *this;
    }

private:
    template <class C, class M>
    void addMemberField(std::string_view name, M C::*member, bool readOnly) {
        addField(name, typeOf<std::remove_cv_t<M>>(), false, readOnly, &reflect_detail::memberAddress<C, M>,
                 &member, sizeof(member));
    }
    template <class V>
    void addStaticField(std::string_view name, V* variable, bool readOnly) {
        addField(name, typeOf<std::remove_cv_t<V>>(), true, readOnly, &reflect_detail::staticAddress<V>,
                 &variable, sizeof(variable));
    }

    template <bool Instance, class F, class... D>
    void addWithDefaults(std::string_view name, const Overload& full, const F&, Defaults<D...>& values) {
        using Args = typename reflect_detail::Callable<F>::Args;
        using Slots = typename reflect_detail::LastSlots<sizeof...(D), Args>::type;
        addDefaultsAs(name, !Instance, full, values, static_cast<Slots*>(nullptr));
    }
    template <class... D, class... S>
    void addDefaultsAs(std::string_view name, bool isStatic, const Overload& full, Defaults<D...>& values,
                       reflect_detail::TypeList<S...>*) {
        static_assert(sizeof...(S) == sizeof...(D), "more defaults than parameters");
        auto holder = std::make_shared<reflect_detail::DefaultArgs<S...>>(
            reflect_detail::DefaultArgs<S...>{&full, std::tuple<S...>(std::move(values.values))});
        addDefaults(name, isStatic, full, sizeof...(D), &reflect_detail::invokeDefaults<S...>,
                    std::move(holder));
    }
};

}  // namespace qelt
