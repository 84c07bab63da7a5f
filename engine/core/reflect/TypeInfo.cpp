/*
 * Moves data between raw C++ memory described by a TypeInfo and the dynamic Value, and gives Slot
 * its storage. The conversions in reflect_detail work on a type-erased slot and trust the TypeInfo
 * to say what lies there. Containers and structs call back through the TypeInfo of their element
 * or field, so nested data is converted recursively. A conversion from Value writes into a slot
 * that is already constructed and returns false when the value does not fit; a container or struct
 * may then be partly written. The only shared state is the list of interned names, which has its
 * own lock.
 */
#include "engine/core/reflect/TypeInfo.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "engine/core/reflect/ClassInfo.h"
#include "engine/core/reflect/Registry.h"
#include "engine/core/reflect/TypeTraits.h"

namespace qelt {

// The three range checks compare enumerator positions, so the order of TypeKind matters here: a
// kind inserted between Int8 and UInt64 would count as an integer. Bool sits before Int8 and is
// therefore not one.
bool isIntegerKind(TypeKind kind) noexcept {
    return kind >= TypeKind::Int8 && kind <= TypeKind::UInt64;
}

// Float and Double directly follow UInt64, so this range is the integer kinds plus those two.
bool isNumberKind(TypeKind kind) noexcept {
    return kind >= TypeKind::Int8 && kind <= TypeKind::Double;
}

// Enum lies just before Vector2 and Object just after Ray, so both stay outside.
bool isMathKind(TypeKind kind) noexcept {
    return kind >= TypeKind::Vector2 && kind <= TypeKind::Ray;
}

// The inline buffer serves a type of up to 96 bytes with alignment up to 16. A 100-byte type, or a
// 32-byte type aligned to 32, goes to the heap instead. Nothing is constructed here, so live_
// stays false.
Slot::Slot(const TypeInfo* type, Uninitialised) : type_(type), data_(inline_) {
    if (type->size > sizeof(inline_) || type->align > 16) {
        data_ = ::operator new(type->size, std::align_val_t(type->align));
    }
}

// The storage is complete once the delegated constructor returns. If construct then throws, the
// destructor still runs, sees live_ false and frees the memory without destroying an object. A
// type without construct leaves the slot raw.
Slot::Slot(const TypeInfo* type) : Slot(type, Uninitialised{}) {
    if (type->construct) {
        type->construct(data_);
        live_ = true;
    }
}

// Destroys only an object marked live, so raw storage that was never filled is merely released. A
// data_ that differs from inline_ marks heap storage, which must be freed with the same alignment
// it was allocated with.
Slot::~Slot() {
    if (live_ && type_->destroy) type_->destroy(data_);
    if (data_ != inline_) ::operator delete(data_, std::align_val_t(type_->align));
}

namespace reflect_detail {

// Returns a view that outlives the argument. A deque is needed because emplace_back leaves its
// existing strings where they are; a vector would move them on growth and break views handed out
// earlier. One lock covers both search and insertion, so two threads cannot add the same name
// twice.
std::string_view internName(std::string name) {
    static std::mutex mutex;
    static std::deque<std::string> names;
    std::lock_guard lock(mutex);
    // The loop variable must stay a reference: the returned view points into the stored string,
    // and a copy would be gone on return.
    for (const auto& n : names) {
        if (n == name) return n;
    }
    return names.emplace_back(std::move(name));
}

// Built-in types get fixed names from the table, so int reads "int32" instead of its C++ spelling.
// Other types are demangled, shortened and interned.
std::string_view cppTypeName(const std::type_info& type) {
    static const std::pair<const std::type_info*, std::string_view> known[] = {
        {&typeid(bool), "bool"},        {&typeid(char), "int8"},
        {&typeid(signed char), "int8"}, {&typeid(unsigned char), "uint8"},
        {&typeid(short), "int16"},      {&typeid(unsigned short), "uint16"},
        {&typeid(int), "int32"},        {&typeid(unsigned), "uint32"},
        {&typeid(long), "int64"},       {&typeid(unsigned long), "uint64"},
        {&typeid(long long), "int64"},  {&typeid(unsigned long long), "uint64"},
        {&typeid(float), "float"},      {&typeid(double), "double"},
    };
    for (const auto& [t, n] : known) {
        if (*t == type) return n;
    }
    int status = 0;
    // The demangler allocates its result with malloc, hence the free below, which also accepts
    // null. When demangling fails the mangled name is used, so the result still tells types apart.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string full = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    // Scripts know classes without their C++ namespaces.
    if (full.find('<') == std::string::npos) {
        // "qelt::Rect" becomes "Rect". Names with template arguments are left whole, because the
        // last "::" may lie inside them: "Box<qelt::Rect>" would be cut to "Rect>".
        if (auto pos = full.rfind("::"); pos != std::string::npos) full = full.substr(pos + 2);
    }
    return internName(std::move(full));
}

namespace {

// Integers take the integer path so that large 64-bit values do not pass through double. Narrowing
// keeps the low bits: 300 stored as uint8 becomes 44. A fractional number is cut towards zero, so
// 3.9 gives 3 and -3.9 gives -3.
template <class N>
bool storeNumber(const Value& in, void* slot) {
    if (!in.isNumber()) return false;
    if constexpr (std::is_floating_point_v<N>) {
        *static_cast<N*>(slot) = static_cast<N>(in.asNumber());
    } else {
        if (in.isInteger()) {
            *static_cast<N*>(slot) = static_cast<N>(in.asInteger());
        } else {
            double d = in.asNumber();
            // Infinity and NaN have no integer value, and casting them would be undefined
            // behaviour.
            if (!std::isfinite(d)) return false;
            *static_cast<N*>(slot) = static_cast<N>(static_cast<std::int64_t>(d));
        }
    }
    return true;
}

// Vectors and colours from data: [x, y, z] arrays or {x=..} / {r=..} tables; missing parts stay.
bool floatsFromValue(const Value& in, float* parts, std::size_t count, const char* const* names) {
    // A shorter array fills the leading parts: [1, 2] over (7, 8, 9) gives (1, 2, 9). A longer one
    // is refused before anything is written.
    if (in.isArray()) {
        const auto& a = in.asArray();
        if (a.size() > count) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!a[i].isNumber()) return false;
            parts[i] = static_cast<float>(a[i].asNumber());
        }
        return true;
    }
    if (in.isTable()) {
        for (const auto& [key, v] : in.asTable()) {
            // Only the first count names are searched, so "z" is unknown to a Vector2 and the
            // whole table is refused.
            std::size_t i = 0;
            while (i < count && key != names[i]) ++i;
            if (i == count || !v.isNumber()) return false;
            parts[i] = static_cast<float>(v.asNumber());
        }
        return true;
    }
    return false;
}

// The order of each name list must match the order in which mathFromValue lays out its float
// array. Vector2 and Vector3 use only the front of this one.
constexpr const char* kXyzw[] = {"x", "y", "z", "w"};
constexpr const char* kRgba[] = {"r", "g", "b", "a"};
constexpr const char* kRect[] = {"x", "y", "width", "height"};

}  // namespace

// The kind must match what the slot really holds, since the pointer is cast on its word alone. 8-
// and 16-bit integers are widened to int first, so they arrive as numbers and not as characters.
void numberToValue(TypeKind kind, const void* slot, Value& out) {
    switch (kind) {
        case TypeKind::Bool:
            out = Value(*static_cast<const bool*>(slot));
            break;
        case TypeKind::Int8:
            out = Value(int{*static_cast<const std::int8_t*>(slot)});
            break;
        case TypeKind::UInt8:
            out = Value(int{*static_cast<const std::uint8_t*>(slot)});
            break;
        case TypeKind::Int16:
            out = Value(int{*static_cast<const std::int16_t*>(slot)});
            break;
        case TypeKind::UInt16:
            out = Value(int{*static_cast<const std::uint16_t*>(slot)});
            break;
        case TypeKind::Int32:
            out = Value(*static_cast<const std::int32_t*>(slot));
            break;
        case TypeKind::UInt32:
            out = Value(*static_cast<const std::uint32_t*>(slot));
            break;
        case TypeKind::Int64:
            // std::int64_t is long on some platforms and long long on others; the cast selects the
            // same Value constructor on both.
            out = Value(static_cast<long long>(*static_cast<const std::int64_t*>(slot)));
            break;
        case TypeKind::UInt64:
            out = Value(static_cast<unsigned long long>(*static_cast<const std::uint64_t*>(slot)));
            break;
        case TypeKind::Float:
            out = Value(*static_cast<const float*>(slot));
            break;
        case TypeKind::Double:
            out = Value(*static_cast<const double*>(slot));
            break;
        default:
            out = Value();
            break;
    }
}

bool numberFromValue(TypeKind kind, const Value& in, void* slot) {
    switch (kind) {
        case TypeKind::Bool:
            // A bool slot takes only a bool; numbers are not read as true or false.
            if (!in.isBool()) return false;
            *static_cast<bool*>(slot) = in.asBool();
            return true;
        case TypeKind::Int8:
            return storeNumber<std::int8_t>(in, slot);
        case TypeKind::UInt8:
            return storeNumber<std::uint8_t>(in, slot);
        case TypeKind::Int16:
            return storeNumber<std::int16_t>(in, slot);
        case TypeKind::UInt16:
            return storeNumber<std::uint16_t>(in, slot);
        case TypeKind::Int32:
            return storeNumber<std::int32_t>(in, slot);
        case TypeKind::UInt32:
            return storeNumber<std::uint32_t>(in, slot);
        case TypeKind::Int64:
            return storeNumber<std::int64_t>(in, slot);
        case TypeKind::UInt64:
            return storeNumber<std::uint64_t>(in, slot);
        case TypeKind::Float:
            return storeNumber<float>(in, slot);
        case TypeKind::Double:
            return storeNumber<double>(in, slot);
        default:
            return false;
    }
}

// Math values travel as a boxed copy of the whole object, not as a table, and mathFromValue takes
// that box back directly.
void mathToValue(const TypeInfo* type, const void* slot, Value& out) {
    boxCopy(type, slot, out);
}

// A box must hold exactly this type. Otherwise the present parts are copied to a local array,
// overlaid from the data and written back only on success, so missing parts keep their values and
// a refused value leaves the slot unchanged.
bool mathFromValue(const TypeInfo* type, const Value& in, void* slot) {
    if (in.isBoxed()) return unboxCopy(type, in, slot);
    switch (type->kind) {
        case TypeKind::Vector2: {
            auto& v = *static_cast<Vector2*>(slot);
            float p[2] = {v.x, v.y};
            if (!floatsFromValue(in, p, 2, kXyzw)) return false;
            v = Vector2(p[0], p[1]);
            return true;
        }
        case TypeKind::Vector3: {
            auto& v = *static_cast<Vector3*>(slot);
            float p[3] = {v.x, v.y, v.z};
            if (!floatsFromValue(in, p, 3, kXyzw)) return false;
            v = Vector3(p[0], p[1], p[2]);
            return true;
        }
        case TypeKind::Vector4: {
            auto& v = *static_cast<Vector4*>(slot);
            float p[4] = {v.x, v.y, v.z, v.w};
            if (!floatsFromValue(in, p, 4, kXyzw)) return false;
            v = Vector4(p[0], p[1], p[2], p[3]);
            return true;
        }
        case TypeKind::Quaternion: {
            auto& v = *static_cast<Quaternion*>(slot);
            float p[4] = {v.x, v.y, v.z, v.w};
            if (!floatsFromValue(in, p, 4, kXyzw)) return false;
            v = Quaternion(p[0], p[1], p[2], p[3]);
            return true;
        }
        case TypeKind::Color: {
            auto& c = *static_cast<Color*>(slot);
            float p[4] = {c.r, c.g, c.b, c.a};
            if (!floatsFromValue(in, p, 4, kRgba)) return false;
            c = Color(p[0], p[1], p[2], p[3]);
            return true;
        }
        case TypeKind::Rect: {
            auto& r = *static_cast<Rect*>(slot);
            float p[4] = {r.x, r.y, r.width, r.height};
            if (!floatsFromValue(in, p, 4, kRect)) return false;
            r = Rect(p[0], p[1], p[2], p[3]);
            return true;
        }
        // Matrix4x4, Bounds, Plane and Ray have no array or table form and are accepted only
        // boxed.
        default:
            return false;
    }
}

// The underlying type is known only by its size, so the bits are read as a signed integer of that
// width. storeEnum uses the same widths, so a value read here and stored again keeps its bits.
void enumToValue(const TypeInfo* type, const void* slot, Value& out) {
    std::int64_t v = 0;
    switch (type->size) {
        case 1:
            v = *static_cast<const std::int8_t*>(slot);
            break;
        case 2:
            v = *static_cast<const std::int16_t*>(slot);
            break;
        case 4:
            v = *static_cast<const std::int32_t*>(slot);
            break;
        default:
            v = *static_cast<const std::int64_t*>(slot);
            break;
    }
    out = Value(static_cast<long long>(v));
}

namespace {
void storeEnum(const TypeInfo* type, std::int64_t v, void* slot) {
    switch (type->size) {
        case 1:
            *static_cast<std::int8_t*>(slot) = static_cast<std::int8_t>(v);
            break;
        case 2:
            *static_cast<std::int16_t*>(slot) = static_cast<std::int16_t>(v);
            break;
        case 4:
            *static_cast<std::int32_t*>(slot) = static_cast<std::int32_t>(v);
            break;
        default:
            *static_cast<std::int64_t*>(slot) = v;
            break;
    }
}
}  // namespace

// An integer is stored without looking for a matching entry, so unnamed or combined values pass.
// Text must name an entry: both "Red" and "Color.Red" look up "Red". An unknown name returns false
// and leaves the slot alone.
bool enumFromValue(const TypeInfo* type, const Value& in, void* slot) {
    if (in.isInteger()) {
        storeEnum(type, in.asInteger(), slot);
        return true;
    }
    if (in.isText() && type->enumInfo) {
        std::string_view name = in.asText();
        // Accept "Type.Value" as settings texts write it.
        if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
        if (const EnumInfo::Entry* e = type->enumInfo->find(name)) {
            storeEnum(type, e->value, slot);
            return true;
        }
    }
    return false;
}

// Only the fields named in the table change; the others keep their values. Fields are written
// straight into the slot, so when one is refused those before it have already changed.
bool structFromValue(const TypeInfo* type, const Value& in, void* slot) {
    if (in.isBoxed()) return unboxCopy(type, in, slot);
    if (!in.isTable() || !type->cls) return false;
    for (const auto& [key, v] : in.asTable()) {
        const FieldInfo* field = type->cls->findField(key);
        // A static field has no place inside the slot and a read-only one may not be set; either
        // makes the whole conversion fail, just as an unknown name does.
        if (!field || field->isStatic() || field->isReadOnly()) return false;
        if (!field->type()->fromValue(v, field->address(slot))) return false;
    }
    return true;
}

bool objectFromValue(const TypeInfo* type, const Value& in, void* slot) {
    if (in.isNull()) {
        type->object->store(slot, nullptr);
        return true;
    }
    if (!in.isObject()) return false;
    // A reference with no object behind it is stored as null, the same as a null value.
    Object* o = in.asRef().getEvenIfDestroyed();
    if (!o) {
        type->object->store(slot, nullptr);
        return true;
    }
    // The class must be checked before the store below, which casts to the slot's class without
    // any test.
    const ClassInfo* actual = Registry::instance().classOf(*o);
    if (!actual) {
        // An unregistered type: only its exact C++ type is known to fit.
        if (typeid(*o) != type->cls->cppType()) return false;
    } else if (!actual->derivesFrom(type->cls)) {
        return false;
    }
    type->object->store(slot, o);
    return true;
}

// The type must have both construct and copy. The memory is constructed first because copy assigns
// onto an existing object. The box is independent of the slot, and its deleter can keep the plain
// type pointer because descriptions from typeOf are static.
void boxCopy(const TypeInfo* type, const void* slot, Value& out) {
    auto* raw = static_cast<unsigned char*>(::operator new(type->size, std::align_val_t(type->align)));
    type->construct(raw);
    type->copy(raw, slot);
    std::shared_ptr<void> data(raw, [type](void* p) {
        type->destroy(p);
        ::operator delete(p, std::align_val_t(type->align));
    });
    out = Value(Value::Boxed{type, std::move(data)});
}

// Types are compared by address, which works because typeOf keeps one TypeInfo per type. Nothing
// is converted: a box of a derived or similar type is refused. The slot must already be
// constructed, since copy assigns.
bool unboxCopy(const TypeInfo* type, const Value& in, void* slot) {
    if (!in.isBoxed() || in.asBoxed().type != type || !type->copy) return false;
    type->copy(slot, in.asBoxed().data.get());
    return true;
}

void arrayToValue(const TypeInfo* type, const void* slot, Value& out) {
    Value::Array items;
    // The container operations take a mutable pointer, but this function only reads through it.
    void* container = const_cast<void*>(slot);
    std::size_t n = type->container->size(container);
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Value v;
        type->element->toValue(type->container->at(container, i), v);
        items.push_back(std::move(v));
    }
    out = Value(std::move(items));
}

bool arrayFromValue(const TypeInfo* type, const Value& in, void* slot) {
    if (in.isBoxed()) return unboxCopy(type, in, slot);
    if (!in.isArray()) return false;
    const auto& items = in.asArray();
    const ContainerOps& ops = *type->container;
    if (ops.resizable) {
        // Elements that survive the resize keep their old contents, so a partial table such as
        // {x=1} merges into the element already at that index. A fixed array cannot grow: with
        // three elements it takes two items and keeps its third, but refuses four.
        ops.resize(slot, items.size());
    } else if (items.size() > ops.size(slot)) {
        return false;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!type->element->fromValue(items[i], ops.at(slot, i))) return false;
    }
    return true;
}

// std::string keys give a table; any other key type gives an array of [key, value] pairs, because
// table keys are text.
void mapToValue(const TypeInfo* type, const void* slot, Value& out) {
    void* container = const_cast<void*>(slot);
    const ContainerOps& ops = *type->container;
    const void* key = nullptr;
    void* value = nullptr;
    bool textKeys = type->key->kind == TypeKind::String;
    Value::Table table;
    Value::Array pairs;
    // The key is both cursor and output: null starts the walk, and each call replaces it with the
    // address of the key it found. These addresses point into the map, so it must not change
    // during the loop.
    while (ops.next(container, key, &key, &value)) {
        Value k;
        Value v;
        type->key->toValue(key, k);
        type->element->toValue(value, v);
        if (textKeys) {
            table.emplace_back(k.asText(), std::move(v));
        } else {
            pairs.push_back(Value(Value::Array{std::move(k), std::move(v)}));
        }
    }
    out = textKeys ? Value(std::move(table)) : Value(std::move(pairs));
}

bool mapFromValue(const TypeInfo* type, const Value& in, void* slot) {
    if (in.isBoxed()) return unboxCopy(type, in, slot);
    const ContainerOps& ops = *type->container;
    // insert is null when the mapped type has no default constructor, and then only a boxed map
    // can be assigned.
    if (!ops.insert) return false;
    if (in.isTable()) {
        if (type->key->kind != TypeKind::String) return false;
        // The table replaces the old contents instead of merging with them. The clear comes before
        // the elements are converted, so a refused value leaves the map holding only the entries
        // reached so far.
        ops.clear(slot);
        for (const auto& [k, v] : in.asTable()) {
            // insert reads the key slot as the map's own key type, so it must be given the address
            // of a real std::string.
            std::string key = k;
            if (!type->element->fromValue(v, ops.insert(slot, &key))) return false;
        }
        return true;
    }
    return false;
}

}  // namespace reflect_detail
}  // namespace qelt
