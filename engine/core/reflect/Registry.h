#pragma once

#include <functional>
#include <mutex>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/reflect/ClassBuilder.h"
#include "engine/core/reflect/ClassInfo.h"
#include "engine/core/reflect/EventTraits.h"
#include "engine/core/reflect/TypeInfo.h"
#include "engine/core/reflect/TypeTraits.h"
#include "engine/core/reflect/Value.h"

namespace qelt {

// The one description of every class that scripts or data reach. A class describes itself in
// its own .cpp with a QELT_REFLECT block; the blocks run on the first query of the registry
// (after static initialisation), so their order does not matter.
class Registry {
public:
    static Registry& instance();

    // Queues a registration block (runs at once when the registry is already in use).
    void add(ClassInfo& info, std::function<void()> describe);
    void addEnum(EnumInfo& info, std::function<void()> describe);

    // Registered classes and enums, in registration order.
    const std::vector<const ClassInfo*>& classes();
    const std::vector<const EnumInfo*>& enums();
    // By full script name ("Transform", "Framework.SDK.VeySDK").
    const ClassInfo* find(std::string_view fullName);
    const EnumInfo* findEnum(std::string_view fullName);
    // A component class that templates and scripts may create, by its script name, full script
    // name or C++ name; null when none is.
    const ClassInfo* findComponentType(std::string_view name);
    // By exact C++ type (the dynamic type of an engine object: classOf(typeid(*object))).
    const ClassInfo* find(const std::type_info& type);
    // The registered class of an engine object's dynamic type, or `fallback` when that type has none.
    const ClassInfo* classOf(const Object& object, const ClassInfo* fallback = nullptr);

    // Runs every queued registration block. Called by every query; cheap once done.
    void ensureReady();

private:
    Registry();
    void runPending();

    std::recursive_mutex mutex_;
    std::atomic<bool> ready_{false};
    bool running_ = false;
    std::vector<std::pair<ClassInfo*, std::function<void()>>> pending_;
    std::vector<std::pair<EnumInfo*, std::function<void()>>> pendingEnums_;
    std::vector<const ClassInfo*> classes_;
    std::vector<const EnumInfo*> enums_;
    std::unordered_map<std::string, const ClassInfo*, ClassInfo::Hash, std::equal_to<>> byName_;
    std::unordered_map<std::string, const EnumInfo*, ClassInfo::Hash, std::equal_to<>> enumsByName_;
    std::unordered_map<std::type_index, const ClassInfo*> byType_;
};

template <class T>
struct ClassRegistrar {
    ClassRegistrar(void (*describe)(ClassBuilder<T>&), std::string_view spelledName) {
        ClassInfo& info = classInfo<T>();
        if (info.name().empty() || info.name() == reflect_detail::cppTypeName(typeid(T))) {
            std::string_view n = spelledName;
            if (auto pos = n.rfind(':'); pos != std::string_view::npos) n = n.substr(pos + 1);
            info.setName(n, {});
        }
        Registry::instance().add(info, [describe, &info] {
            ClassBuilder<T> builder(info);
            describe(builder);
        });
    }
};

template <class E>
struct EnumRegistrar {
    EnumRegistrar(void (*describe)(EnumBuilder<E>&), std::string_view name, std::string_view fullName) {
        EnumInfo& info = enumInfo<E>();
        std::string_view n = name;
        if (auto pos = n.rfind(':'); pos != std::string_view::npos) n = n.substr(pos + 1);
        info.setName(n, fullName.empty() ? n : fullName);
        info.setType(typeOf<E>());
        Registry::instance().addEnum(info, [describe, &info] {
            EnumBuilder<E> builder(info);
            describe(builder);
        });
    }
};

// Registers a class at run time (tests, classes assembled by code); same effect as QELT_REFLECT.
template <class T>
void registerClass(void (*describe)(ClassBuilder<T>&), std::string_view name) {
    ClassRegistrar<T> registrar(describe, name);
}

}  // namespace qelt

#define QELT_REFLECT_CAT2(a, b) a##b
#define QELT_REFLECT_CAT(a, b) QELT_REFLECT_CAT2(a, b)

// QELT_REFLECT(Type) { cls.field(...); cls.method(...); }  — in the class's own .cpp.
// Scripts see the class under its own name (without C++ namespaces) unless the block calls cls.name().
#define QELT_REFLECT(Type) QELT_REFLECT_IMPL(Type, QELT_REFLECT_CAT(qeltReflect_, __LINE__))
#define QELT_REFLECT_IMPL(Type, Fn)                                                         \
    static void Fn(::qelt::ClassBuilder<Type>& cls);                                        \
    static const ::qelt::ClassRegistrar<Type> QELT_REFLECT_CAT(Fn, _registrar){&Fn, #Type}; \
    static void Fn([[maybe_unused]] ::qelt::ClassBuilder<Type>& cls)

// A registration block sits in its class's .cpp, which the linker takes from a static library only
// when something references that file: a room whose classes only scripts or data reach is declared
// WHOLE_ARCHIVE in its CMakeLists.txt (see cmake/QeltTargets.cmake), which links all of its code.

// QELT_REFLECT_ENUM(MsgType, "MsgType") { e.value("A", MsgType::A); ... } — a free-standing enum;
// the second argument is where scripts find it (empty: its own name).
#define QELT_REFLECT_ENUM(Type, FullName) \
    QELT_REFLECT_ENUM_IMPL(Type, FullName, QELT_REFLECT_CAT(qeltReflectEnum_, __LINE__))
#define QELT_REFLECT_ENUM_IMPL(Type, FullName, Fn)                                                   \
    static void Fn(::qelt::EnumBuilder<Type>& e);                                                    \
    static const ::qelt::EnumRegistrar<Type> QELT_REFLECT_CAT(Fn, _registrar){&Fn, #Type, FullName}; \
    static void Fn([[maybe_unused]] ::qelt::EnumBuilder<Type>& e)
