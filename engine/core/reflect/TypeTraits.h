/*
 * Builds the TypeInfo of a C++ type at compile time's direction: small traits recognise what T is,
 * and makeTypeInfo picks one branch and fills in storage functions, conversions and kind-specific
 * operations. typeOf keeps the result in one static per type, and its address serves as the type's
 * identity. The operations are captureless lambdas, stored as plain function pointers, that cast
 * an untyped slot back to T. Descriptions of elements, keys and signatures are fetched through
 * typeOf in turn, while class and enumeration details live in separate statics that registration
 * fills. CallableSignature bridges typed C++ calls and arrays of argument slots in both
 * directions.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/reflect/ClassInfo.h"
#include "engine/core/reflect/TypeInfo.h"
#include "engine/core/reflect/Value.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace qelt {

// The class description of T (created empty on first use, filled by its registration block).
template <class T>
ClassInfo& classInfo();

// The enumeration description of E (filled by its registration).
template <class E>
EnumInfo& enumInfo();

// Customisation point for event types: specialise with `using Signature = void(Args...)` and
// static add(T&, std::function<Signature>, std::shared_ptr<CallTarget>), remove(T&, const CallTarget&),
// invoke(T&, Args...), count(const T&), clear(T&). engine/core's Event<Args...> has one (EventTraits.h).
template <class T>
struct MulticastTraits;

namespace reflect_detail {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

// Names the class behind either form of object reference. A pointer to const keeps its const here;
// makeTypeInfo strips it.
template <class T>
struct ObjectTarget {
    using Type = std::remove_pointer_t<T>;
};
template <class T>
struct ObjectTarget<Ref<T>> {
    using Type = T;
};

template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {
    using Target = T;
};

// The allocator is left open, so a vector with a custom one still counts as an array.
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {
    using Element = T;
};

// Only std::map and std::unordered_map match, with any comparator, hash or allocator.
// std::multimap does not, as the operations below assume one value per key.
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {
    using Key = K;
    using Mapped = V;
};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {
    using Key = K;
    using Mapped = V;
};

template <class T>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};

// MulticastTraits has no general definition, so naming its Signature fails for an unspecialised
// type and selects this false case instead of an error.
template <class T, class = void>
struct HasMulticastTraits : std::false_type {};
template <class T>
struct HasMulticastTraits<T, std::void_t<typename MulticastTraits<T>::Signature>> : std::true_type {};

// Accepts pointers to const as well. The pointed-to class must be complete here, because
// std::is_base_of needs its bases.
template <class T>
constexpr bool isObjectPointer =
    std::is_pointer_v<T>&& std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>;

// Detects an optional StaticTypeName member, which classInfo uses as the initial class name.
template <class T, class = void>
struct HasStaticTypeName : std::false_type {};
template <class T>
struct HasStaticTypeName<T, std::void_t<decltype(T::StaticTypeName)>> : std::true_type {};

// Common conversions kept out of line.
void numberToValue(TypeKind kind, const void* slot, Value& out);
bool numberFromValue(TypeKind kind, const Value& in, void* slot);
void mathToValue(const TypeInfo* type, const void* slot, Value& out);
bool mathFromValue(const TypeInfo* type, const Value& in, void* slot);
void enumToValue(const TypeInfo* type, const void* slot, Value& out);
bool enumFromValue(const TypeInfo* type, const Value& in, void* slot);
bool structFromValue(const TypeInfo* type, const Value& in, void* slot);
bool objectFromValue(const TypeInfo* type, const Value& in, void* slot);
// Needs a type with construct and copy, so the branches that call it rely on T being default
// constructible and copy assignable.
void boxCopy(const TypeInfo* type, const void* slot, Value& out);
bool unboxCopy(const TypeInfo* type, const Value& in, void* slot);
void arrayToValue(const TypeInfo* type, const void* slot, Value& out);
bool arrayFromValue(const TypeInfo* type, const Value& in, void* slot);
void mapToValue(const TypeInfo* type, const void* slot, Value& out);
bool mapFromValue(const TypeInfo* type, const Value& in, void* slot);
// Needed for names put together at run time, since TypeInfo::name is only a view and would outlive
// a temporary string.
std::string_view internName(std::string name);
std::string_view cppTypeName(const std::type_info& type);

// Integer enum values of any underlying size.
template <class E>
std::int64_t enumToInt(const void* slot) {
    // Reading through E itself keeps the signedness of its underlying type: 200 in an enum over
    // uint8 stays 200, and -1 over int8 stays -1.
    return static_cast<std::int64_t>(*static_cast<const E*>(slot));
}

// Matches exact types only. Other doubles as "not a math type", which is how makeTypeInfo tests
// for this group.
template <class T>
constexpr TypeKind mathKind() {
    if constexpr (std::is_same_v<T, Vector2>)
        return TypeKind::Vector2;
    else if constexpr (std::is_same_v<T, Vector3>)
        return TypeKind::Vector3;
    else if constexpr (std::is_same_v<T, Vector4>)
        return TypeKind::Vector4;
    else if constexpr (std::is_same_v<T, Color>)
        return TypeKind::Color;
    else if constexpr (std::is_same_v<T, Quaternion>)
        return TypeKind::Quaternion;
    else if constexpr (std::is_same_v<T, Matrix4x4>)
        return TypeKind::Matrix4x4;
    else if constexpr (std::is_same_v<T, Rect>)
        return TypeKind::Rect;
    else if constexpr (std::is_same_v<T, Bounds>)
        return TypeKind::Bounds;
    else if constexpr (std::is_same_v<T, Plane>)
        return TypeKind::Plane;
    else if constexpr (std::is_same_v<T, Ray>)
        return TypeKind::Ray;
    else
        return TypeKind::Other;
}

template <class T>
constexpr bool isMathKindType = mathKind<T>() != TypeKind::Other;

// bool is tested first because it is also an integral type. Integers are sorted by size and sign,
// not by name, so long and long long share a kind wherever both have eight bytes.
template <class T>
constexpr TypeKind numberKind() {
    if constexpr (std::is_same_v<T, bool>)
        return TypeKind::Bool;
    else if constexpr (std::is_floating_point_v<T>)
        return sizeof(T) == 4 ? TypeKind::Float : TypeKind::Double;
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return sizeof(T) == 1   ? TypeKind::Int8
               : sizeof(T) == 2 ? TypeKind::Int16
               : sizeof(T) == 4 ? TypeKind::Int32
                                : TypeKind::Int64;
    } else if constexpr (std::is_integral_v<T>) {
        return sizeof(T) == 1   ? TypeKind::UInt8
               : sizeof(T) == 2 ? TypeKind::UInt16
               : sizeof(T) == 4 ? TypeKind::UInt32
                                : TypeKind::UInt64;
    } else
        return TypeKind::Other;
}

// An operation T does not support stays null, so callers must test construct and copy before using
// them. The lambdas capture nothing; that is what lets them become plain function pointers.
template <class T>
void fillStorage(TypeInfo& info) {
    info.size = sizeof(T);
    info.align = alignof(T);
    info.trivial = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;
    if constexpr (std::is_default_constructible_v<T>) {
        // The parentheses value-initialise, so a number starts at zero and a pointer at null
        // instead of holding leftover bytes.
        info.construct = [](void* slot) { ::new (slot) T(); };
    }
    info.destroy = [](void* slot) { static_cast<T*>(slot)->~T(); };
    if constexpr (std::is_copy_assignable_v<T>) {
        // This assigns and does not construct, so the target must already hold a live T.
        info.copy = [](void* target, const void* source) {
            *static_cast<T*>(target) = *static_cast<const T*>(source);
        };
    }
}

// The closing null keeps the array from having zero length when there are no parameters. It is not
// counted in the span that Signature carries.
template <class R, class... A>
const TypeInfo* const* signatureParams() {
    static const TypeInfo* const params[sizeof...(A) + 1] = {typeOf<std::remove_cvref_t<A>>()..., nullptr};
    return params;
}

// Left undefined on purpose for anything but a function type, so misuse fails to compile.
template <class F>
struct CallableSignature;
template <class R, class... A>
struct CallableSignature<R(A...)> {
    // References and const are dropped: a const std::string& parameter is described as
    // std::string. The span points at a function-local static, so copies of the Signature stay
    // valid.
    static Signature get() {
        return Signature{typeOf<std::remove_cvref_t<R>>(),
                         std::span<const TypeInfo* const>(signatureParams<R, A...>(), sizeof...(A))};
    }
    // A std::function that forwards to a call target through argument slots.
    struct Forwarder {
        // Shared, so that copies of the std::function all forward to the same target; targetOf
        // reads it from here.
        std::shared_ptr<CallTarget> target;
        R operator()(A... args) const {
            // Each slot is the address of the argument itself. For a reference parameter that is
            // the caller's own object, so a target writing to the slot changes it. The extra null
            // entry avoids an empty array when there are no arguments.
            void* slots[sizeof...(A) + 1] = {const_cast<void*>(static_cast<const void*>(&args))..., nullptr};
            if constexpr (std::is_void_v<R>) {
                target->call(slots, nullptr);
            } else {
                using Plain = std::remove_cvref_t<R>;
                // Raw bytes, because the target constructs the result in place and the result type
                // then needs no default constructor.
                alignas(Plain) unsigned char storage[sizeof(Plain)];
                target->call(slots, storage);
                Plain* value = std::launder(reinterpret_cast<Plain*>(storage));
                // The value is moved out before the object in the buffer is destroyed by hand; the
                // buffer is plain bytes and would not run a destructor itself.
                Plain result = std::move(*value);
                value->~Plain();
                return result;
            }
        }
    };
    // Calls a std::function with arguments from slots; the result is constructed into `result`.
    template <class Fn>
    static void callWith(const Fn& fn, void* const* args, void* result) {
        // The index sequence pairs each parameter type with its slot, so args must hold one valid
        // slot per parameter, in order and of the described type.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            // With a result type, result must point at raw, suitably aligned storage. After a
            // normal return it holds a live object that the caller must destroy, for instance by
            // calling setLive on an uninitialised Slot. If fn throws, nothing was constructed
            // there.
            if constexpr (std::is_void_v<R>) {
                fn(*static_cast<std::remove_cvref_t<A>*>(args[I])...);
            } else {
                ::new (result) std::remove_cvref_t<R>(fn(*static_cast<std::remove_cvref_t<A>*>(args[I])...));
            }
        }
        (std::index_sequence_for<A...>{});
    }
};

template <class T>
TypeInfo makeTypeInfo();

// A separate template, because splitting std::function into its result and argument types takes a
// partial specialisation, which a function template cannot have.
template <class T>
struct FunctionInfoMaker;
template <class R, class... A>
struct FunctionInfoMaker<std::function<R(A...)>> {
    using Fn = std::function<R(A...)>;
    using Sig = CallableSignature<R(A...)>;
    static TypeInfo make();
};

}  // namespace reflect_detail

// Gives one description per type for the whole run. Boxes are matched by comparing this pointer,
// so a TypeInfo must not be copied and used in its place.
template <class T>
const TypeInfo* typeOf() {
    // Initialisation is thread-safe, but must not ask for the same type again on the way. That is
    // why makeTypeInfo calls typeOf<T> for its own type only inside lambdas, which run later.
    static const TypeInfo info = reflect_detail::makeTypeInfo<T>();
    return &info;
}

template <class T>
ClassInfo& classInfo() {
    static ClassInfo info = [] {
        std::string_view name;
        // A class without StaticTypeName starts with an empty name.
        if constexpr (reflect_detail::HasStaticTypeName<T>::value) name = T::StaticTypeName;
        // The base class decides the holding mode: types derived from Object are engine objects,
        // the rest are records.
        return ClassInfo(typeid(T), std::is_base_of_v<Object, T> ? Holding::Object : Holding::Record, name);
    }();
    return info;
}

template <class E>
EnumInfo& enumInfo() {
    // Both names start as the C++ name without its namespace. Entries come only with registration;
    // until then integers convert, but text has no names to match.
    static EnumInfo info = [] {
        EnumInfo e;
        std::string_view name = reflect_detail::cppTypeName(typeid(E));
        e.setName(name, name);
        return e;
    }();
    return info;
}

namespace reflect_detail {

template <class R, class... A>
TypeInfo FunctionInfoMaker<std::function<R(A...)>>::make() {
    TypeInfo info;
    fillStorage<Fn>(info);
    info.kind = TypeKind::Function;
    info.name = "function";
    // One static table per function type. The entries are positional and must follow the member
    // order of FunctionOps.
    static const FunctionOps ops{
        Sig::get(),
        [](void* slot, std::shared_ptr<CallTarget> target) {
            *static_cast<Fn*>(slot) = Fn(typename Sig::Forwarder{std::move(target)});
        },
        [](const void* slot) { return !*static_cast<const Fn*>(slot); },
        [](const void* slot, void* const* args, void* result) {
            // The empty check comes first so that the error is raised before any argument slot is
            // read.
            const Fn& fn = *static_cast<const Fn*>(slot);
            if (!fn) throw std::bad_function_call();
            Sig::callWith(fn, args, result);
        },
        [](const void* slot) -> const CallTarget* {
            // target finds only a callable of exactly the Forwarder type, so a function holding an
            // ordinary C++ lambda yields null.
            const auto* forwarder = static_cast<const Fn*>(slot)->template target<typename Sig::Forwarder>();
            return forwarder ? forwarder->target.get() : nullptr;
        }};
    info.function = &ops;
    // An empty function becomes a null value, and null empties the function again, so both states
    // survive a round trip. A filled one is boxed and fits only a slot of the same signature.
    info.toValue = [](const void* slot, Value& out) {
        if (*static_cast<const Fn*>(slot))
            boxCopy(typeOf<Fn>(), slot, out);
        else
            out = Value();
    };
    info.fromValue = [](const Value& in, void* slot) {
        if (in.isNull()) {
            *static_cast<Fn*>(slot) = nullptr;
            return true;
        }
        return unboxCopy(typeOf<Fn>(), in, slot);
    };
    return info;
}

// The first matching branch wins, so order matters. Object pointers come before plain class
// pointers, the byte vector before other vectors, and strings, math types, containers, VarArgs and
// Value before the general struct branch, which would otherwise take many of them.
template <class T>
TypeInfo makeTypeInfo() {
    TypeInfo info;
    if constexpr (std::is_void_v<T>) {
        // void has no storage functions and no conversions; toValue and fromValue stay null, so
        // callers must check for a void result first.
        info.kind = TypeKind::Void;
        info.name = "void";
        info.size = 0;
    } else if constexpr (std::is_arithmetic_v<T>) {
        fillStorage<T>(info);
        info.kind = numberKind<T>();
        info.name = cppTypeName(typeid(T));
        info.toValue = [](const void* slot, Value& out) { numberToValue(numberKind<T>(), slot, out); };
        info.fromValue = [](const Value& in, void* slot) {
            return numberFromValue(numberKind<T>(), in, slot);
        };
    } else if constexpr (std::is_enum_v<T>) {
        fillStorage<T>(info);
        info.kind = TypeKind::Enum;
        EnumInfo& e = enumInfo<T>();
        info.enumInfo = &e;
        info.name = e.name();
        // The lambda asks typeOf again because info is a local that is about to be returned, and
        // its address would not be the lasting one. A capture is also impossible in a plain
        // function pointer.
        info.toValue = [](const void* slot, Value& out) { enumToValue(typeOf<T>(), slot, out); };
        info.fromValue = [](const Value& in, void* slot) { return enumFromValue(typeOf<T>(), in, slot); };
    } else if constexpr (std::is_same_v<T, std::string>) {
        fillStorage<T>(info);
        info.kind = TypeKind::String;
        info.name = "string";
        info.toValue = [](const void* slot, Value& out) {
            out = Value(*static_cast<const std::string*>(slot));
        };
        info.fromValue = [](const Value& in, void* slot) {
            // Null is read as the empty string. A string_view slot has no such case, while a const
            // char* slot stores a null pointer.
            if (in.isNull()) {
                static_cast<std::string*>(slot)->clear();
                return true;
            }
            if (!in.isText()) return false;
            *static_cast<std::string*>(slot) = in.asText();
            return true;
        };
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        fillStorage<T>(info);
        info.kind = TypeKind::StringView;
        info.name = "string";
        // The characters are copied into the Value, which may outlive what the view points at.
        info.toValue = [](const void* slot, Value& out) {
            out = Value(std::string(*static_cast<const std::string_view*>(slot)));
        };
        // The view refers to the text held by the input value, so that value must stay alive and
        // unchanged while the slot is in use.
        info.fromValue = [](const Value& in, void* slot) {
            if (!in.isText()) return false;
            *static_cast<std::string_view*>(slot) = in.asText();
            return true;
        };
    } else if constexpr (std::is_same_v<T, const char*>) {
        fillStorage<T>(info);
        info.kind = TypeKind::CString;
        info.name = "string";
        info.toValue = [](const void* slot, Value& out) {
            const char* s = *static_cast<const char* const*>(slot);
            out = s ? Value(std::string(s)) : Value();
        };
        info.fromValue = [](const Value& in, void* slot) {
            if (in.isNull()) {
                *static_cast<const char**>(slot) = nullptr;
                return true;
            }
            // As with string_view, the pointer leads into the input value's own text and is good
            // only as long as that text.
            if (!in.isText()) return false;
            *static_cast<const char**>(slot) = in.asText().c_str();
            return true;
        };
    } else if constexpr (mathKind<T>() != TypeKind::Other) {
        fillStorage<T>(info);
        info.kind = mathKind<T>();
        // Math types also carry a class description, so their members can be registered like those
        // of any class.
        info.cls = &classInfo<T>();
        info.name = info.cls->name();
        info.toValue = [](const void* slot, Value& out) { mathToValue(typeOf<T>(), slot, out); };
        info.fromValue = [](const Value& in, void* slot) { return mathFromValue(typeOf<T>(), in, slot); };
    } else if constexpr (isObjectPointer<T> || IsRef<T>::value) {
        using Target = std::remove_cv_t<typename ObjectTarget<T>::Type>;
        fillStorage<T>(info);
        info.kind = TypeKind::Object;
        info.cls = &classInfo<Target>();
        // The operations trade in Object*, so a const on the pointed-to class is removed on load.
        // The static table belongs to this T alone; a raw pointer and a Ref to the same class get
        // separate ones.
        static const ObjectOps ops{[](const void* slot) -> Object* {
                                       if constexpr (IsRef<T>::value) {
                                           return static_cast<const T*>(slot)->getEvenIfDestroyed();
                                       } else {
                                           return const_cast<Target*>(*static_cast<const T*>(slot));
                                       }
                                   },
                                   [](void* slot, Object* object) {
                                       // Unchecked downcast: objectFromValue compares the classes
                                       // first, and other callers must do the same. Null passes
                                       // through as null.
                                       Target* typed = static_cast<Target*>(object);
                                       if constexpr (IsRef<T>::value) {
                                           *static_cast<T*>(slot) = Ref<Target>(typed);
                                       } else {
                                           *static_cast<T*>(slot) = typed;
                                       }
                                   }};
        info.object = &ops;
        info.name = info.cls->name();
        info.toValue = [](const void* slot, Value& out) {
            // Raw pointers and Refs both leave as Ref<Object>, so the receiver sees one form, and
            // objectFromValue checks the class again on the way back.
            Object* o = typeOf<T>()->object->load(slot);
            out = o ? Value(Ref<Object>(o)) : Value();
        };
        info.fromValue = [](const Value& in, void* slot) { return objectFromValue(typeOf<T>(), in, slot); };
    } else if constexpr (IsShared<T>::value) {
        using Target = typename IsShared<T>::Target;
        fillStorage<T>(info);
        info.kind = TypeKind::Shared;
        info.cls = &classInfo<std::remove_cv_t<Target>>();
        static const SharedOps ops{
            [](const void* slot) -> std::shared_ptr<void> {
                const T& p = *static_cast<const T*>(slot);
                // The aliasing constructor shares ownership with p while pointing at the record as
                // void, so the record stays alive as long as the returned pointer does. An empty p
                // gives an empty result.
                return std::shared_ptr<void>(p, const_cast<std::remove_cv_t<Target>*>(p.get()));
            },
            [](void* slot, std::shared_ptr<void> pointer) {
                *static_cast<T*>(slot) = std::static_pointer_cast<Target>(std::move(pointer));
            }};
        info.shared = &ops;
        info.name = info.cls->name();
        info.toValue = [](const void* slot, Value& out) {
            // The box holds a copy of the shared_ptr, not of the record, so both sides see the
            // same object. An empty pointer becomes null.
            if (*static_cast<const T*>(slot))
                boxCopy(typeOf<T>(), slot, out);
            else
                out = Value();
        };
        info.fromValue = [](const Value& in, void* slot) {
            if (in.isNull()) {
                static_cast<T*>(slot)->reset();
                return true;
            }
            // A shared engine object (an asset a template refers to) fits a holder of its own class.
            if constexpr (std::is_base_of_v<Object, std::remove_cv_t<Target>>) {
                if (const auto* shared = in.boxedAs<std::shared_ptr<Object>>()) {
                    // The cast gives null both for a null source and for an object of another
                    // class. The next line separates them: a null source is stored as null, a
                    // wrong class is refused with the slot unchanged.
                    auto typed = std::dynamic_pointer_cast<Target>(*shared);
                    if (*shared && !typed) return false;
                    *static_cast<T*>(slot) = std::move(typed);
                    return true;
                }
            }
            // Anything else must be a box of exactly this shared_ptr type; a box holding a pointer
            // to a derived record does not fit.
            return unboxCopy(typeOf<T>(), in, slot);
        };
    } else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>) {
        // A plain pointer to a record: reached like a shared record, but not owned; whoever
        // hands it out keeps it alive (an environment object, a settings holder).
        using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
        fillStorage<T>(info);
        info.kind = TypeKind::Shared;
        info.cls = &classInfo<Target>();
        // load builds a shared_ptr that points at the record but owns nothing, through an empty
        // owner. Users can treat it like a shared record, yet holding it does not extend the
        // record's life.
        static const SharedOps ops{[](const void* slot) -> std::shared_ptr<void> {
                                       Target* p = const_cast<Target*>(*static_cast<const T*>(slot));
                                       return p ? std::shared_ptr<void>(std::shared_ptr<void>(), p)
                                                : std::shared_ptr<void>();
                                   },
                                   [](void* slot, std::shared_ptr<void> pointer) {
                                       *static_cast<T*>(slot) = static_cast<Target*>(pointer.get());
                                   }};
        info.shared = &ops;
        info.name = info.cls->name();
        // Only the pointer is boxed, so the box is usable no longer than the record it points to.
        info.toValue = [](const void* slot, Value& out) {
            if (*static_cast<const T*>(slot))
                boxCopy(typeOf<T>(), slot, out);
            else
                out = Value();
        };
        info.fromValue = [](const Value& in, void* slot) {
            if (in.isNull()) {
                *static_cast<T*>(slot) = nullptr;
                return true;
            }
            return unboxCopy(typeOf<T>(), in, slot);
        };
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        fillStorage<T>(info);
        info.kind = TypeKind::Bytes;
        info.name = "bytes";
        // The string serves as a byte buffer: its length is that of the vector, and zero bytes are
        // kept.
        info.toValue = [](const void* slot, Value& out) {
            const auto& bytes = *static_cast<const T*>(slot);
            out = Value(std::string(bytes.begin(), bytes.end()));
        };
        info.fromValue = [](const Value& in, void* slot) {
            if (!in.isText()) return false;
            const std::string& s = in.asText();
            static_cast<T*>(slot)->assign(s.begin(), s.end());
            return true;
        };
    } else if constexpr (IsVector<T>::value || IsStdArray<T>::value) {
        using Element = typename T::value_type;
        // Applies to std::array<bool, N> as well, since both forms share this branch. The at
        // operation must return a real element address, which the packed vector<bool> cannot give.
        static_assert(!std::is_same_v<Element, bool>, "std::vector<bool> has no addressable elements");
        fillStorage<T>(info);
        info.kind = TypeKind::Array;
        // The element is described first, which lets names nest: std::vector<int> is
        // "Array<int32>", and a vector of those is "Array<Array<int32>>".
        info.element = typeOf<Element>();
        info.name = internName("Array<" + std::string(info.element->name) + ">");
        static const ContainerOps ops = [] {
            ContainerOps c;
            // A std::array leaves resize and clear null, so callers must look at resizable before
            // using either.
            c.resizable = IsVector<T>::value;
            c.size = [](const void* container) { return static_cast<const T*>(container)->size(); };
            c.at = [](void* container, std::size_t index) -> void* {
                T& v = *static_cast<T*>(container);
                // Returning null lets callers probe an index without asking for the size. For a
                // vector the address holds only until the next change of size.
                return index < v.size() ? static_cast<void*>(&v[index]) : nullptr;
            };
            if constexpr (IsVector<T>::value) {
                c.resize = [](void* container, std::size_t size) {
                    static_cast<T*>(container)->resize(size);
                };
                c.clear = [](void* container) { static_cast<T*>(container)->clear(); };
            }
            return c;
        }();
        info.container = &ops;
        info.toValue = [](const void* slot, Value& out) { arrayToValue(typeOf<T>(), slot, out); };
        info.fromValue = [](const Value& in, void* slot) { return arrayFromValue(typeOf<T>(), in, slot); };
    } else if constexpr (IsMap<T>::value) {
        using Key = typename IsMap<T>::Key;
        using Mapped = typename IsMap<T>::Mapped;
        fillStorage<T>(info);
        info.kind = TypeKind::Map;
        info.key = typeOf<Key>();
        info.element = typeOf<Mapped>();
        info.name =
            internName("Map<" + std::string(info.key->name) + "," + std::string(info.element->name) + ">");
        static const ContainerOps ops = [] {
            ContainerOps c;
            c.isMap = true;
            // Says that entries can be added, not that resize exists: resize and at stay null for
            // maps.
            c.resizable = true;
            c.size = [](const void* container) { return static_cast<const T*>(container)->size(); };
            // Looks up without inserting, unlike insert below, so asking for a missing key leaves
            // the map as it was.
            c.find = [](void* container, const void* key) -> void* {
                T& m = *static_cast<T*>(container);
                auto it = m.find(*static_cast<const Key*>(key));
                return it == m.end() ? nullptr : static_cast<void*>(&it->second);
            };
            // operator[] has to create a missing value, so a mapped type without a default
            // constructor gets no insert at all.
            if constexpr (std::is_default_constructible_v<Mapped>) {
                c.insert = [](void* container, const void* key) -> void* {
                    return &(*static_cast<T*>(container))[*static_cast<const Key*>(key)];
                };
            }
            c.erase = [](void* container, const void* key) {
                return static_cast<T*>(container)->erase(*static_cast<const Key*>(key)) > 0;
            };
            // The walk keeps no iterator; each step finds the previous key again and moves one on.
            // With keys a and b, null gives a, a gives b, and b gives false. A key that has been
            // erased in between also ends the walk, and a rehash of an unordered map may change
            // what follows.
            c.next = [](void* container, const void* key, const void** nextKey, void** nextValue) {
                T& m = *static_cast<T*>(container);
                auto it = m.begin();
                if (key) {
                    it = m.find(*static_cast<const Key*>(key));
                    if (it != m.end()) ++it;
                }
                if (it == m.end()) return false;
                *nextKey = &it->first;
                *nextValue = &it->second;
                return true;
            };
            c.clear = [](void* container) { static_cast<T*>(container)->clear(); };
            return c;
        }();
        info.container = &ops;
        info.toValue = [](const void* slot, Value& out) { mapToValue(typeOf<T>(), slot, out); };
        info.fromValue = [](const Value& in, void* slot) { return mapFromValue(typeOf<T>(), in, slot); };
    } else if constexpr (IsFunction<T>::value) {
        // Replaces info as a whole, because FunctionInfoMaker fills in the storage part too.
        info = FunctionInfoMaker<T>::make();
    } else if constexpr (HasMulticastTraits<T>::value) {
        using Traits = MulticastTraits<T>;
        using Sig = CallableSignature<typename Traits::Signature>;
        fillStorage<T>(info);
        info.kind = TypeKind::Multicast;
        info.name = "event";
        static const MulticastOps ops{
            Sig::get(),
            [](void* slot, std::shared_ptr<CallTarget> target) {
                // The forwarder copies target before it is moved into add. Both are needed: the
                // function makes the call, and the separate target lets remove recognise the
                // handler later.
                typename Sig::Forwarder forwarder{target};
                Traits::add(*static_cast<T*>(slot), std::function<typename Traits::Signature>(forwarder),
                            std::move(target));
            },
            [](void* slot, const CallTarget& target) { Traits::remove(*static_cast<T*>(slot), target); },
            [](void* slot, void* const* args) {
                // The small lambda makes Traits::invoke look like a callable, so callWith can
                // unpack the slots for it. The signature returns void, hence the null result.
                Sig::callWith([slot](auto&&... a) { Traits::invoke(*static_cast<T*>(slot), a...); }, args,
                              nullptr);
            },
            [](const void* slot) { return Traits::count(*static_cast<const T*>(slot)); },
            [](void* slot) { Traits::clear(*static_cast<T*>(slot)); }};
        info.multicast = &ops;
        // An event has no value form: it reads as null and refuses every assignment, so handlers
        // change only through the multicast operations.
        info.toValue = [](const void*, Value& out) { out = Value(); };
        info.fromValue = [](const Value&, void*) { return false; };
    } else if constexpr (std::is_same_v<T, VarArgs>) {
        fillStorage<T>(info);
        info.kind = TypeKind::Rest;
        info.name = "...";
        info.toValue = [](const void* slot, Value& out) {
            out = Value(static_cast<const VarArgs*>(slot)->values);
        };
        // Takes an array and replaces all the arguments held before.
        info.fromValue = [](const Value& in, void* slot) {
            if (!in.isArray()) return false;
            static_cast<VarArgs*>(slot)->values = in.asArray();
            return true;
        };
    } else if constexpr (std::is_same_v<T, Value>) {
        fillStorage<T>(info);
        info.kind = TypeKind::Any;
        info.name = "any";
        // The slot is itself a Value, so both directions are plain assignment and no input is
        // refused.
        info.toValue = [](const void* slot, Value& out) { out = *static_cast<const Value*>(slot); };
        info.fromValue = [](const Value& in, void* slot) {
            *static_cast<Value*>(slot) = in;
            return true;
        };
    } else if constexpr (std::is_class_v<T> && !std::is_base_of_v<Object, T> &&
                         std::is_default_constructible_v<T> && std::is_copy_constructible_v<T> &&
                         std::is_copy_assignable_v<T>) {
        // The conditions above match what boxCopy needs, construct and copy. A class that lacks
        // one of them, or an Object held by value, falls through to the last branch.
        fillStorage<T>(info);
        info.kind = TypeKind::Struct;
        info.cls = &classInfo<T>();
        info.name = info.cls->name();
        info.toValue = [](const void* slot, Value& out) { boxCopy(typeOf<T>(), slot, out); };
        info.fromValue = [](const Value& in, void* slot) { return structFromValue(typeOf<T>(), in, slot); };
    } else {
        // An abstract class cannot exist as a slot and has no usable construction, so it keeps
        // size 0 and null storage functions. It still gets a name for messages.
        if constexpr (!std::is_abstract_v<T> && std::is_object_v<T>) fillStorage<T>(info);
        info.kind = TypeKind::Other;
        info.name = cppTypeName(typeid(T));
        info.toValue = [](const void*, Value& out) { out = Value(); };
        info.fromValue = [](const Value&, void*) { return false; };
    }
    return info;
}

}  // namespace reflect_detail
}  // namespace qelt
