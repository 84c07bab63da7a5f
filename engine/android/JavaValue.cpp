/*
 * Converts the bridge's tagged Java value to C++ types, and to and from the engine's Value. The
 * numeric readers widen as Java does, int to long, float or double, but never narrow; a mismatch
 * throws a class-cast error with both type names. fromValue carries values to Java and toValue
 * brings them back, with objects wrapped in AndroidJavaObject handles.
 */
#include "engine/android/JavaValue.h"

#include "engine/android/AndroidJavaException.h"
#include "engine/android/AndroidJavaObject.h"
#include "engine/android/JavaObject.h"
#include "engine/core/reflect/TypeTraits.h"  // defines typeOf<T>, which Value::box instantiates here
#include "engine/core/reflect/Value.h"

namespace qelt {

JavaValue::JavaValue(std::shared_ptr<JavaObject> v) {
    // A null pointer leaves data_ at its default, so typeName can dereference an Object's pointer
    // without a check.
    if (v) data_ = std::move(v);
}

JavaValue::JavaValue(Runnable v) {
    // An empty function is not stored either, so it fails in asRunnable and not when somebody
    // calls it.
    if (v) data_ = std::move(v);
}

std::string JavaValue::typeName() const {
    switch (kind()) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return "boolean";
        case Kind::Int:
            return "int";
        case Kind::Long:
            return "long";
        case Kind::Float:
            return "float";
        case Kind::Double:
            return "double";
        case Kind::String:
            return "java.lang.String";
        case Kind::Object:
            return std::get<std::shared_ptr<JavaObject>>(data_)->className();
        case Kind::Runnable:
            return "java.lang.Runnable";
    }
    return "?";
}

bool JavaValue::asBool() const {
    if (auto* b = std::get_if<bool>(&data_)) return *b;
    throw AndroidJavaException::classCast(typeName(), "boolean");
}

std::int32_t JavaValue::asInt() const {
    // No narrowing: a long holding 5 is refused although it would fit.
    if (auto* i = std::get_if<std::int32_t>(&data_)) return *i;
    throw AndroidJavaException::classCast(typeName(), "int");
}

std::int64_t JavaValue::asLong() const {
    if (auto* i = std::get_if<std::int32_t>(&data_)) return *i;
    if (auto* l = std::get_if<std::int64_t>(&data_)) return *l;
    throw AndroidJavaException::classCast(typeName(), "long");
}

float JavaValue::asFloat() const {
    if (auto* f = std::get_if<float>(&data_)) return *f;
    // Whole numbers may lose precision here, as in Java: 16777217 becomes 16777216. A double is
    // refused.
    if (auto* i = std::get_if<std::int32_t>(&data_)) return static_cast<float>(*i);
    if (auto* l = std::get_if<std::int64_t>(&data_)) return static_cast<float>(*l);
    throw AndroidJavaException::classCast(typeName(), "float");
}

double JavaValue::asDouble() const {
    if (auto* d = std::get_if<double>(&data_)) return *d;
    if (auto* f = std::get_if<float>(&data_)) return *f;
    if (auto* i = std::get_if<std::int32_t>(&data_)) return *i;
    if (auto* l = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*l);
    throw AndroidJavaException::classCast(typeName(), "double");
}

std::string JavaValue::asString() const {
    // Null reads as an empty string, so a caller that must tell them apart has to test isNull
    // first.
    if (isNull()) return {};
    if (auto* s = std::get_if<std::string>(&data_)) return *s;
    throw AndroidJavaException::classCast(typeName(), "java.lang.String");
}

std::shared_ptr<JavaObject> JavaValue::asObject() const {
    if (isNull()) return nullptr;
    if (auto* o = std::get_if<std::shared_ptr<JavaObject>>(&data_)) return *o;
    throw AndroidJavaException::classCast(typeName(), "java.lang.Object");
}

const JavaValue::Runnable& JavaValue::asRunnable() const {
    // The reference points into this value; copy the function if it must outlive it.
    if (auto* r = std::get_if<Runnable>(&data_)) return *r;
    throw AndroidJavaException::classCast(typeName(), "java.lang.Runnable");
}

JavaValue JavaValue::fromValue(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return {};
        case Value::Kind::Bool:
            return value.asBool();
        case Value::Kind::Integer: {
            std::int64_t i = value.asInteger();
            // The range picks the Java type: 2147483647 goes over as an int, 2147483648 as a long.
            // Small values must be ints because asInt refuses a long.
            if (i >= INT32_MIN && i <= INT32_MAX) return static_cast<int>(i);
            return static_cast<long>(i);
        }
        case Value::Kind::Number:
            return value.asNumber();
        case Value::Kind::Text:
            return value.asText();
        case Value::Kind::Boxed:
            // A null handle passes as Java null. A box holding another type leaves the switch and
            // throws below.
            if (const auto* handle = value.boxedAs<AndroidJavaObject>()) return handle->raw();
            break;
        default:
            break;
    }
    throw AndroidJavaException::illegalArgument("a " + value.toString() + " cannot be passed to Java");
}

Value JavaValue::toValue() const {
    switch (kind()) {
        case Kind::Null:
            return {};
        case Kind::Bool:
            return std::get<bool>(data_);
        case Kind::Int:
            return std::get<std::int32_t>(data_);
        case Kind::Long:
            return static_cast<long long>(std::get<std::int64_t>(data_));
        case Kind::Float:
            return std::get<float>(data_);
        case Kind::Double:
            return std::get<double>(data_);
        case Kind::String:
            return std::get<std::string>(data_);
        case Kind::Object:
            // Boxing the handle lets fromValue unwrap it later to the same Java object.
            return Value::box(AndroidJavaObject(std::get<std::shared_ptr<JavaObject>>(data_)));
        case Kind::Runnable:
            // A Runnable has no counterpart here and comes back as an empty Value, just like null.
            return {};
    }
    return {};
}

}  // namespace qelt
