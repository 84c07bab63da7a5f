#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/reflect/ArgumentFit.h"
#include "engine/core/reflect/TypeInfo.h"
#include "engine/core/reflect/Value.h"

namespace qelt {

class ClassInfo;
class Component;

// Raised by the boxed (Value) paths of the registry: unknown member, wrong argument, read-only member.
class ReflectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An enumeration: its name, where scripts find it, and its values in declaration order.
class EnumInfo {
public:
    struct Entry {
        std::string name;
        std::int64_t value;
    };

    std::string_view name() const noexcept { return name_; }
    // Dotted path scripts use: "UpdateWork.LoadType" for an enum registered inside a class.
    std::string_view fullName() const noexcept { return fullName_; }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    const Entry* find(std::string_view valueName) const noexcept;
    const Entry* find(std::int64_t value) const noexcept;
    // Name of a value, empty when it has none.
    std::string_view nameOf(std::int64_t value) const noexcept;
    const TypeInfo* type() const noexcept { return type_; }
    bool isRegistered() const noexcept { return !entries_.empty() || registered_; }

    // Used by the builders.
    void setName(std::string_view name, std::string_view fullName);
    void add(std::string_view valueName, std::int64_t value);
    void setType(const TypeInfo* type) noexcept { type_ = type; }

private:
    std::string name_;
    std::string fullName_;
    std::vector<Entry> entries_;
    const TypeInfo* type_ = nullptr;
    bool registered_ = false;
};

// One parameter of an overload.
struct ParamInfo {
    const TypeInfo* type = nullptr;
    // Non-const lvalue reference to a value type: the callee writes into the caller's value.
    bool out = false;
    // Engine-object pointers accept null; engine-object references do not.
    bool nullable = true;
};

// One callable overload: a method, static method, property accessor or constructor.
// `invoke` takes the instance (see ClassInfo::self), one slot pointer per parameter and a slot
// for the result (uninitialised storage of result->size bytes; the invoker constructs into it
// unless the result kind is Void). Slots hold the parameter's decayed type (T* for engine objects).
class Overload {
public:
    using Invoker = void (*)(const Overload& overload, void* self, void* const* args, void* result);

    const ClassInfo* owner() const noexcept { return owner_; }
    bool isStatic() const noexcept { return static_; }
    std::size_t arity() const noexcept { return params_.size(); }
    // The last parameter takes all remaining arguments (VarArgs); at least arity() - 1 are passed.
    bool isVariadic() const noexcept {
        return !params_.empty() && params_.back().type->kind == TypeKind::Rest;
    }
    bool acceptsCount(std::size_t count) const noexcept {
        return isVariadic() ? count + 1 >= params_.size() : count == params_.size();
    }
    std::span<const ParamInfo> params() const noexcept { return params_; }
    const TypeInfo* result() const noexcept { return result_; }
    bool hasResult() const noexcept;

    void invoke(void* self, void* const* args, void* result) const { invoker_(*this, self, args, result); }
    Invoker invoker() const noexcept { return invoker_; }

    // Boxed call: converts each argument, calls, boxes the result (null for void).
    // Throws ReflectError when the arity or an argument does not fit.
    Value call(void* self, std::span<const Value> args) const;

    // The stored callable (member pointer, function pointer or functor).
    template <class F>
    const F& target() const noexcept {
        return *static_cast<const F*>(target_);
    }

    // Used by the builders. `target` keeps the callable alive; the second form copies a trivially
    // copyable callable of `size` bytes, so registration needs no shared holder per callable type.
    Overload(const ClassInfo* owner, bool isStatic, std::vector<ParamInfo> params, const TypeInfo* result,
             Invoker invoker, std::shared_ptr<void> target);
    Overload(const ClassInfo* owner, bool isStatic, std::vector<ParamInfo> params, const TypeInfo* result,
             Invoker invoker, const void* callable, std::size_t size);
    Overload(const Overload&) = delete;
    Overload& operator=(const Overload&) = delete;

private:
    const ClassInfo* owner_;
    bool static_;
    std::vector<ParamInfo> params_;
    const TypeInfo* result_;
    Invoker invoker_;
    std::shared_ptr<void> holder_;
    const void* target_;
};

class MethodInfo {
public:
    std::string_view name() const noexcept { return name_; }
    bool isStatic() const noexcept { return static_; }
    const ClassInfo* owner() const noexcept { return owner_; }
    const std::vector<const Overload*>& overloads() const noexcept { return overloads_; }
    // The first overload of that arity, or nullptr.
    const Overload* withArity(std::size_t arity) const noexcept;
    // The overload the arguments fit best: by count (leaving out omittable trailing arguments
    // scores higher than reading them as empty values), then by the sum of the arguments' fit;
    // among equals the first. nullptr when none fits.
    const Overload* choose(const ArgumentFit& args) const;
    // The overload chosen for the given values.
    const Overload* resolve(std::span<const Value> args) const;
    // Boxed call with overload resolution.
    Value call(void* self, std::span<const Value> args) const;

    MethodInfo(std::string name, const ClassInfo* owner, bool isStatic);
    void add(const Overload* overload) { overloads_.push_back(overload); }

private:
    std::string name_;
    const ClassInfo* owner_;
    bool static_;
    std::vector<const Overload*> overloads_;
};

// A data member: `address` gives the storage inside an instance (or of the static variable),
// so readers and writers work on it directly.
class FieldInfo {
public:
    using Address = void* (*)(const FieldInfo& field, void* self);

    std::string_view name() const noexcept { return name_; }
    const TypeInfo* type() const noexcept { return type_; }
    const ClassInfo* owner() const noexcept { return owner_; }
    bool isStatic() const noexcept { return static_; }
    bool isReadOnly() const noexcept { return readOnly_; }
    void* address(void* self) const { return address_(*this, self); }

    Value get(void* self) const;
    // Throws ReflectError when read-only or when the value does not fit the field's type.
    void set(void* self, const Value& value) const;

    template <class M>
    const M& target() const noexcept {
        return *static_cast<const M*>(target_);
    }

    FieldInfo(std::string name, const ClassInfo* owner, const TypeInfo* type, bool isStatic, bool readOnly,
              Address address, std::shared_ptr<void> target);
    // The same with a trivially copyable target (member pointer, variable address) copied in.
    FieldInfo(std::string name, const ClassInfo* owner, const TypeInfo* type, bool isStatic, bool readOnly,
              Address address, const void* target, std::size_t size);

private:
    std::string name_;
    const ClassInfo* owner_;
    const TypeInfo* type_;
    bool static_;
    bool readOnly_;
    Address address_;
    std::shared_ptr<void> holder_;
    const void* target_;
};

// A property: a getter overload (no parameters) and/or a setter overload (one parameter).
class PropertyInfo {
public:
    std::string_view name() const noexcept { return name_; }
    const TypeInfo* type() const noexcept { return type_; }
    const ClassInfo* owner() const noexcept { return owner_; }
    bool isStatic() const noexcept { return static_; }
    const Overload* getter() const noexcept { return getter_; }
    const Overload* setter() const noexcept { return setter_; }
    bool canRead() const noexcept { return getter_ != nullptr; }
    bool canWrite() const noexcept { return setter_ != nullptr; }

    Value get(void* self) const;
    void set(void* self, const Value& value) const;

    PropertyInfo(std::string name, const ClassInfo* owner, const TypeInfo* type, bool isStatic,
                 const Overload* getter, const Overload* setter);

private:
    std::string name_;
    const ClassInfo* owner_;
    const TypeInfo* type_;
    bool static_;
    const Overload* getter_;
    const Overload* setter_;
};

enum class MemberKind : std::uint8_t { None, Field, Property, Method, Enum, Class };

// A member found by name (own members shadow inherited ones).
struct Member {
    MemberKind kind = MemberKind::None;
    const void* info = nullptr;

    explicit operator bool() const noexcept { return kind != MemberKind::None; }
    const FieldInfo* field() const noexcept {
        return kind == MemberKind::Field ? static_cast<const FieldInfo*>(info) : nullptr;
    }
    const PropertyInfo* property() const noexcept {
        return kind == MemberKind::Property ? static_cast<const PropertyInfo*>(info) : nullptr;
    }
    const MethodInfo* method() const noexcept {
        return kind == MemberKind::Method ? static_cast<const MethodInfo*>(info) : nullptr;
    }
    const EnumInfo* enumeration() const noexcept {
        return kind == MemberKind::Enum ? static_cast<const EnumInfo*>(info) : nullptr;
    }
    const ClassInfo* nestedClass() const noexcept {
        return kind == MemberKind::Class ? static_cast<const ClassInfo*>(info) : nullptr;
    }
};

// How instances of a class are held outside C++.
enum class Holding : std::uint8_t {
    Object,  // derives from Object: weak engine reference; `self` is the Object*
    Record,  // any other class: shared (std::shared_ptr<T>) or by value; `self` is the T*
};

// Everything the registry knows about one class. Obtain it with classInfo<T>() or through Registry.
// Lists are in declaration order; finders include inherited members.
class ClassInfo {
public:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    std::string_view name() const noexcept { return name_; }
    // Dotted namespace where scripts find the class ("Framework.SDK"), empty for a global.
    std::string_view scriptNamespace() const noexcept { return namespace_; }
    // The namespace and the name: "Framework.SDK.VeySDK".
    std::string_view fullName() const noexcept { return fullName_; }
    const std::type_info& cppType() const noexcept { return *cppType_; }
    Holding holding() const noexcept { return holding_; }
    bool isObject() const noexcept { return holding_ == Holding::Object; }
    bool isRegistered() const noexcept { return registered_; }

    // Set when the registration says scene-object templates may create this component class.
    using ComponentFactory = std::unique_ptr<Component> (*)();
    ComponentFactory componentFactory() const noexcept { return componentFactory_; }
    // The class's C++ name, which templates also accept for a creatable component.
    std::string_view componentCppName() const noexcept { return componentCppName_; }

    // The component classes a scene object gets, when missing, before this component is added
    // (own requirements only; a base class's apply too).
    const std::vector<const ClassInfo*>& requiredComponents() const noexcept { return required_; }

    const ClassInfo* base() const noexcept { return base_; }
    // True when this is `other` or derives from it.
    bool derivesFrom(const ClassInfo* other) const noexcept;
    // Converts an instance pointer of this class to one of `target` (a base or this class).
    void* toBase(void* self, const ClassInfo* target) const noexcept;

    const std::vector<std::unique_ptr<FieldInfo>>& fields() const;
    const std::vector<std::unique_ptr<PropertyInfo>>& properties() const;
    const std::vector<std::unique_ptr<MethodInfo>>& methods() const;
    const std::vector<const EnumInfo*>& enums() const;
    // Own fields then inherited ones, instance fields only (the order settings texts follow).
    std::vector<const FieldInfo*> allFields() const;

    // Constructors reachable from scripts (`Name(...)`, `Name.new(...)`): static overloads
    // returning the new instance. Null when the class has none.
    const MethodInfo* constructors() const;

    using MemberTable = std::unordered_map<std::string, Member, Hash, std::equal_to<>>;
    // Every member by name, inherited ones included (own members shadow them).
    const MemberTable& members() const;

    Member find(std::string_view name) const;
    const FieldInfo* findField(std::string_view name) const;
    const PropertyInfo* findProperty(std::string_view name) const;
    const MethodInfo* findMethod(std::string_view name) const;
    // A method taking exactly one text argument (message delivery by name).
    const Overload* findTextMethod(std::string_view name) const;

    // Boxed read of a field or property by name; throws ReflectError when there is none.
    Value get(void* self, std::string_view member) const;
    void set(void* self, std::string_view member, const Value& value) const;
    // Boxed method call with overload resolution.
    Value call(void* self, std::string_view method, std::span<const Value> args) const;

    // The instance pointer the members expect (the Object* for engine objects).
    template <class T>
    static void* self(T* instance) noexcept;

    // Used by the builders and the registry.
    ClassInfo(const std::type_info& type, Holding holding, std::string_view defaultName);
    void setName(std::string_view name, std::string_view scriptNamespace);
    void setBase(const ClassInfo* base, void* (*toBase)(void*));
    FieldInfo& addField(std::unique_ptr<FieldInfo> field);
    PropertyInfo& addProperty(std::unique_ptr<PropertyInfo> property);
    Overload& addOverload(std::string_view method, bool isStatic, std::unique_ptr<Overload> overload);
    Overload& addConstructor(std::unique_ptr<Overload> overload);
    void addEnum(const EnumInfo* info);
    void addNested(const ClassInfo* nested);
    const std::vector<const ClassInfo*>& nestedClasses() const;
    void markRegistered() noexcept { registered_ = true; }
    void setComponentFactory(ComponentFactory create, std::string_view cppName);
    void addRequiredComponent(const ClassInfo* required);
    // A text that lives as long as the class (keys that registered accessors pass on).
    const std::string& keepText(std::string_view text);
    // Builds the by-name lookup including inherited members; run once by the registry.
    void finalize();

private:
    void ensureReady() const;

    const std::type_info* cppType_;
    Holding holding_;
    bool registered_ = false;
    std::string name_;
    std::string namespace_;
    std::string fullName_;
    const ClassInfo* base_ = nullptr;
    void* (*toBase_)(void*) = nullptr;
    std::vector<std::unique_ptr<FieldInfo>> fields_;
    std::vector<std::unique_ptr<PropertyInfo>> properties_;
    std::vector<std::unique_ptr<MethodInfo>> methods_;
    std::vector<std::unique_ptr<Overload>> overloads_;
    std::vector<const EnumInfo*> enums_;
    std::vector<const ClassInfo*> nested_;
    std::vector<std::unique_ptr<std::string>> texts_;
    ComponentFactory componentFactory_ = nullptr;
    std::vector<const ClassInfo*> required_;
    std::string componentCppName_;
    std::unique_ptr<MethodInfo> constructors_;
    // Merged overload lists for names declared both here and in a base.
    std::vector<std::unique_ptr<MethodInfo>> merged_;
    MemberTable lookup_;
    std::atomic<bool> finalized_{false};
};

template <class T>
void* ClassInfo::self(T* instance) noexcept {
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_base_of_v<Object, Plain>) {
        return static_cast<Object*>(const_cast<Plain*>(instance));
    } else {
        return const_cast<Plain*>(instance);
    }
}

}  // namespace qelt
