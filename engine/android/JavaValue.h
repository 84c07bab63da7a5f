#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qelt {

class JavaObject;
class Value;

// One argument or result crossing the bridge: a Java null, a primitive, a string, an object or a
// runnable (the engine's stand-in for a java.lang.Runnable built from a callable).
class JavaValue {
public:
    using Runnable = std::function<void()>;
    enum class Kind { Null, Bool, Int, Long, Float, Double, String, Object, Runnable };

    JavaValue() = default;
    JavaValue(std::nullptr_t) {}
    JavaValue(bool v) : data_(v) {}
    JavaValue(int v) : data_(std::int32_t{v}) {}
    JavaValue(long v) : data_(std::int64_t{v}) {}
    JavaValue(long long v) : data_(std::int64_t{v}) {}
    JavaValue(float v) : data_(v) {}
    JavaValue(double v) : data_(v) {}
    JavaValue(const char* v) : data_(std::string(v)) {}
    JavaValue(std::string_view v) : data_(std::string(v)) {}
    JavaValue(std::string v) : data_(std::move(v)) {}
    JavaValue(std::shared_ptr<JavaObject> v);
    JavaValue(Runnable v);

    Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
    bool isNull() const noexcept { return kind() == Kind::Null; }
    // The Java type name, for messages ("java.lang.String", "int", "null").
    std::string typeName() const;

    // Each throws AndroidJavaException (ClassCastException) for a value of another kind; numbers widen
    // as Java widens them, and a null string or object reads as empty.
    bool asBool() const;
    std::int32_t asInt() const;
    std::int64_t asLong() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;
    std::shared_ptr<JavaObject> asObject() const;
    const Runnable& asRunnable() const;

    template <class T>
    T as() const;

    // Script values: null, booleans, numbers and text map to their Java forms; anything else is refused
    // with an IllegalArgumentException.
    static JavaValue fromValue(const Value& value);
    // Objects come back as boxed AndroidJavaObject handles.
    Value toValue() const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string,
                 std::shared_ptr<JavaObject>, Runnable>
        data_;
};

using JavaArgs = std::span<const JavaValue>;

template <>
inline bool JavaValue::as<bool>() const {
    return asBool();
}
template <>
inline std::int32_t JavaValue::as<std::int32_t>() const {
    return asInt();
}
template <>
inline std::int64_t JavaValue::as<std::int64_t>() const {
    return asLong();
}
template <>
inline float JavaValue::as<float>() const {
    return asFloat();
}
template <>
inline double JavaValue::as<double>() const {
    return asDouble();
}
template <>
inline std::string JavaValue::as<std::string>() const {
    return asString();
}
template <>
inline std::shared_ptr<JavaObject> JavaValue::as<std::shared_ptr<JavaObject>>() const {
    return asObject();
}
template <>
inline JavaValue JavaValue::as<JavaValue>() const {
    return *this;
}

}  // namespace qelt
