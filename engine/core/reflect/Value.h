#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/reflect/TypeInfo.h"

namespace qelt {

template <class T>
const TypeInfo* typeOf();

// A boxed value for the data-driven users of the registry (settings text, sort by member,
// templates from data, messages by name). JSON-like: null, bool, integer, number, text,
// array, table (ordered keys), plus engine references and boxed native values of any type.
class Value {
public:
    using Array = std::vector<Value>;
    using Table = std::vector<std::pair<std::string, Value>>;

    // A copy of a native value of any registered type (vectors, colours, records...).
    struct Boxed {
        const TypeInfo* type = nullptr;
        std::shared_ptr<void> data;
    };

    enum class Kind : std::uint8_t { Null, Bool, Integer, Number, Text, Array, Table, Object, Boxed };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int i) : data_(std::int64_t{i}) {}
    Value(long i) : data_(std::int64_t{i}) {}
    Value(long long i) : data_(std::int64_t{i}) {}
    Value(unsigned i) : data_(std::int64_t{i}) {}
    Value(unsigned long i) : data_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : data_(static_cast<std::int64_t>(i)) {}
    Value(float d) : data_(double{d}) {}
    Value(double d) : data_(d) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(Array a) : data_(std::make_shared<Array>(std::move(a))) {}
    Value(Table t) : data_(std::make_shared<Table>(std::move(t))) {}
    Value(Ref<Object> o) : data_(std::move(o)) {}
    Value(Boxed b) : data_(std::move(b)) {}

    // A boxed copy of a native value.
    template <class T>
    static Value box(const T& value) {
        const TypeInfo* type = typeOf<T>();
        return Value(Boxed{type, std::make_shared<T>(value)});
    }

    Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isBool() const noexcept { return kind() == Kind::Bool; }
    bool isInteger() const noexcept { return kind() == Kind::Integer; }
    bool isNumber() const noexcept { return kind() == Kind::Number || kind() == Kind::Integer; }
    bool isText() const noexcept { return kind() == Kind::Text; }
    bool isArray() const noexcept { return kind() == Kind::Array; }
    bool isTable() const noexcept { return kind() == Kind::Table; }
    bool isObject() const noexcept { return kind() == Kind::Object; }
    bool isBoxed() const noexcept { return kind() == Kind::Boxed; }

    bool asBool() const;
    std::int64_t asInteger() const;  // numbers are truncated
    double asNumber() const;
    const std::string& asText() const;
    const Array& asArray() const;
    const Table& asTable() const;
    Object* asObject() const;  // null when destroyed
    const Ref<Object>& asRef() const;
    const Boxed& asBoxed() const;

    // The boxed native value when it is exactly a T, else nullptr.
    template <class T>
    const T* boxedAs() const {
        if (!isBoxed()) return nullptr;
        const Boxed& b = std::get<Boxed>(data_);
        return b.type == typeOf<T>() ? static_cast<const T*>(b.data.get()) : nullptr;
    }

    // Table entry by key, or nullptr.
    const Value* find(std::string_view key) const;

    // Orders values for sorting: null < bool < numbers < text < others; numbers numerically,
    // text by bytes. Values of other kinds compare equal among themselves.
    static int compare(const Value& a, const Value& b);
    // Same kind and same content (numbers compare numerically across integer and number).
    friend bool operator==(const Value& a, const Value& b);

    // A short human-readable form, for messages and tests.
    std::string toString() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<Array>,
                 std::shared_ptr<Table>, Ref<Object>, Boxed>
        data_;
};

// As the last parameter of a registered method it takes every remaining argument of the call, so that
// scripts pass as many as they like: Log.Debug(text, a, b, c, ...).
struct VarArgs {
    std::vector<Value> values;
};

}  // namespace qelt
