#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace qelt {

class ClassInfo;
class EnumInfo;
class Object;
class Value;
struct TypeInfo;

// What a C++ type is, as the users of the registry see it. The order is part of no format.
enum class TypeKind : std::uint8_t {
    Void,
    Bool,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double,
    String,      // std::string
    StringView,  // std::string_view (valid for the duration of a call only)
    CString,     // const char* (valid for the duration of a call only)
    Enum,
    Vector2,
    Vector3,
    Vector4,
    Color,
    Quaternion,
    Matrix4x4,
    Rect,
    Bounds,
    Plane,
    Ray,
    Object,     // T* or Ref<T> where T derives from Object: a weak engine reference
    Shared,     // std::shared_ptr<T> of a registered class: a shared record
    Struct,     // a registered class held by value
    Bytes,      // std::vector<std::uint8_t>
    Array,      // std::vector<T>, std::array<T, N>
    Map,        // std::map<K, V>, std::unordered_map<K, V>
    Function,   // std::function<R(A...)>
    Multicast,  // a list of callables with add and remove
    Any,        // qelt::Value
    Other,      // a type the registry can carry but not convert
    Rest,       // qelt::VarArgs as the last parameter: every remaining argument of the call
};

bool isIntegerKind(TypeKind kind) noexcept;
bool isNumberKind(TypeKind kind) noexcept;
// The value types with inline storage (vectors, colour, quaternion, matrix, rect, bounds, plane, ray).
bool isMathKind(TypeKind kind) noexcept;

// The target of a callable built by someone outside C++ (a script function, for instance).
// Arguments and result are passed as slots of the signature's types.
class CallTarget {
public:
    virtual ~CallTarget() = default;
    virtual void call(void* const* args, void* result) = 0;
    // True when both wrap the same underlying callable (used to remove a handler from a multicast).
    virtual bool sameTarget(const CallTarget& other) const = 0;
};

struct Signature {
    const TypeInfo* result = nullptr;
    std::span<const TypeInfo* const> params;
};

// Operations on a slot holding T* or Ref<T> (T derived from Object).
struct ObjectOps {
    Object* (*load)(const void* slot);
    // `object` must already be known to be a T (checked through its class info).
    void (*store)(void* slot, Object* object);
};

// Operations on a slot holding std::shared_ptr<T>.
struct SharedOps {
    // Aliased to point at the T itself.
    std::shared_ptr<void> (*load)(const void* slot);
    // `pointer` must point at a T.
    void (*store)(void* slot, std::shared_ptr<void> pointer);
};

// Operations on a container slot. Array indexes are 0-based.
struct ContainerOps {
    bool isMap = false;
    bool resizable = false;
    std::size_t (*size)(const void* container) = nullptr;
    // Arrays: the element, or nullptr when out of range.
    void* (*at)(void* container, std::size_t index) = nullptr;
    void (*resize)(void* container, std::size_t size) = nullptr;
    // Maps: the value for a key slot, or nullptr.
    void* (*find)(void* container, const void* key) = nullptr;
    // Maps: the value for a key slot, inserting a default value first when absent.
    void* (*insert)(void* container, const void* key) = nullptr;
    bool (*erase)(void* container, const void* key) = nullptr;
    // Maps: the entry after `key` (the first when `key` is null); false at the end.
    bool (*next)(void* container, const void* key, const void** nextKey, void** nextValue) = nullptr;
    void (*clear)(void* container) = nullptr;
};

// Operations on a std::function slot.
struct FunctionOps {
    Signature signature;
    void (*assign)(void* slot, std::shared_ptr<CallTarget> target);
    bool (*empty)(const void* slot);
    // Calls the held function; throws std::bad_function_call when empty.
    void (*invoke)(const void* slot, void* const* args, void* result);
    // The call target this function was built from, or null when it came from C++.
    const CallTarget* (*targetOf)(const void* slot);
};

// Operations on a multicast slot (an event with add and remove).
struct MulticastOps {
    Signature signature;
    void (*add)(void* slot, std::shared_ptr<CallTarget> target);
    // Removes the first handler wrapping the same target; nothing when there is none.
    void (*remove)(void* slot, const CallTarget& target);
    void (*invoke)(void* slot, void* const* args);
    std::size_t (*count)(const void* slot);
    void (*clear)(void* slot);
};

// The description of one C++ type. One instance per type, from typeOf<T>().
struct TypeInfo {
    TypeKind kind = TypeKind::Other;
    std::string_view name;  // for messages: "float", "Vector3", the class name, "Array<int32>"
    std::uint32_t size = 0;
    std::uint32_t align = 1;
    bool trivial = true;  // trivially copyable and destructible: slots need no construction
    void (*construct)(void* slot) = nullptr;
    void (*destroy)(void* slot) = nullptr;
    void (*copy)(void* target, const void* source) = nullptr;  // both constructed

    // Kind-specific parts (null when not of that kind).
    const ClassInfo* cls = nullptr;  // Object, Shared, Struct
    const EnumInfo* enumInfo = nullptr;
    const TypeInfo* element = nullptr;  // Array, Map (value)
    const TypeInfo* key = nullptr;      // Map
    const ObjectOps* object = nullptr;
    const SharedOps* shared = nullptr;
    const ContainerOps* container = nullptr;
    const FunctionOps* function = nullptr;
    const MulticastOps* multicast = nullptr;

    // Boxed conversions for the data-driven users; fromValue returns false when the value does not fit.
    void (*toValue)(const void* slot, Value& out) = nullptr;
    bool (*fromValue)(const Value& in, void* slot) = nullptr;
};

// A slot of any type on the stack when small, on the heap otherwise; constructs and destroys.
class Slot {
public:
    struct Uninitialised {};

    explicit Slot(const TypeInfo* type);
    // Raw storage for something (an invoker) to construct into; call setLive() once it has.
    Slot(const TypeInfo* type, Uninitialised);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    void* get() noexcept { return data_; }
    const TypeInfo* type() const noexcept { return type_; }
    void setLive() noexcept { live_ = true; }

private:
    const TypeInfo* type_;
    void* data_;
    bool live_ = false;
    alignas(16) unsigned char inline_[96];
};

}  // namespace qelt
