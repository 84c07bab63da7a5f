/*
 * Carries calls and field access from C++ and scripts to the substitute Java side. A handle may
 * hold an object, a class, both or neither: instance members need the object, while static ones
 * need the class, which is looked up from the object when first wanted. Use of a handle that lacks
 * what it needs throws an AndroidJavaException. The reflected methods at the end turn script
 * values into Java values, make the same calls, and turn the results back.
 */
#include "engine/android/AndroidJavaObject.h"

#include "engine/android/AndroidJavaClass.h"
#include "engine/android/AndroidJavaException.h"
#include "engine/android/AndroidRuntime.h"
#include "engine/android/JavaClass.h"
#include "engine/android/JavaObject.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

// Throws for an unknown name, so callers can use the result without a null check.
std::shared_ptr<JavaClass> requireRuntimeClass(const std::string& className) {
    std::shared_ptr<JavaClass> cls = AndroidRuntime::instance().findClass(className);
    if (!cls) throw AndroidJavaException::classNotFound(className);
    return cls;
}

// Takes addresses to spare copying the values into the list. They need to live only until this
// returns, as each one is converted here.
std::vector<JavaValue> javaArgs(std::initializer_list<const Value*> values) {
    std::vector<JavaValue> args;
    args.reserve(values.size());
    for (const Value* v : values) args.push_back(JavaValue::fromValue(*v));
    return args;
}

}  // namespace

// The class is left unset; requireClass finds it if a static member is ever used.
AndroidJavaObject::AndroidJavaObject(std::shared_ptr<JavaObject> object) : object_(std::move(object)) {}

AndroidJavaObject::AndroidJavaObject(const std::string& className, std::vector<JavaValue> args) {
    // The class is kept as well as the instance, so static calls on this handle need no further
    // lookup.
    class_ = requireRuntimeClass(className);
    object_ = class_->newInstance(args);
}

// The object's own class comes first; a pure class handle gives its class name, and a null handle
// an empty text.
std::string AndroidJavaObject::className() const {
    if (object_) return object_->className();
    return class_ ? class_->name() : std::string();
}

JavaValue AndroidJavaObject::call(std::string_view method, std::vector<JavaValue> args) const {
    // A class handle also lands here, since it has no object; the message then names the class to
    // tell it from a null handle.
    if (!object_)
        throw AndroidJavaException("java.lang.NullPointerException: call of " + std::string(method) +
                                   (class_ ? " on the class " + class_->name() : " on a null object"));
    return object_->invoke(method, args);
}

JavaValue AndroidJavaObject::get(std::string_view field) const {
    if (!object_) throw AndroidJavaException("java.lang.NullPointerException: read of " + std::string(field));
    return object_->field(field);
}

// Const because the handle itself does not change; the write goes to the Java object, so other
// handles on that object see it.
void AndroidJavaObject::set(std::string_view field, JavaValue value) const {
    if (!object_)
        throw AndroidJavaException("java.lang.NullPointerException: write of " + std::string(field));
    object_->setField(std::string(field), std::move(value));
}

// Finds the class on first use and keeps it. A handle made from an existing object looks it up by
// name at its first static call, and the second call uses the kept one. A failed lookup throws
// before the assignment, so the next call tries again.
const JavaClass& AndroidJavaObject::requireClass() const {
    if (!class_) {
        if (!object_)
            throw AndroidJavaException("java.lang.NullPointerException: static use of a null object");
        class_ = requireRuntimeClass(object_->className());
    }
    return *class_;
}

JavaValue AndroidJavaObject::callStatic(std::string_view method, std::vector<JavaValue> args) const {
    return requireClass().invokeStatic(method, args);
}

JavaValue AndroidJavaObject::getStatic(std::string_view field) const {
    return requireClass().staticField(field);
}

void AndroidJavaObject::setStatic(std::string_view field, JavaValue value) const {
    // Static fields belong to the class, which the runtime shares between every handle on it.
    const_cast<JavaClass&>(requireClass()).setStaticField(std::string(field), std::move(value));
}

AndroidJavaObject AndroidJavaObject::from(const JavaValue& value) {
    return AndroidJavaObject(value.asObject());
}

// Sets the class and no object, so static members work while Call, Get and Set throw.
AndroidJavaClass::AndroidJavaClass(const std::string& className) {
    setJavaClass(requireRuntimeClass(className));
}

std::string AndroidJavaClass::name() const {
    return javaClass() ? javaClass()->name() : std::string();
}

// Scripts reach Java the way the usual engine lets them: handles with Call, Get and their static forms.
QELT_REFLECT(AndroidJavaObject) {
    // Scripts can pass only the class name; the instance is made with no constructor arguments.
    cls.constructor([](std::string className) { return AndroidJavaObject(className); });
    cls.method("IsNull", &AndroidJavaObject::isNull);
    cls.method("GetClassName", &AndroidJavaObject::className);
    // One overload for each count from none to three arguments; scripts cannot pass more.
    cls.method("Call", [](const AndroidJavaObject& o, std::string m) { return o.call(m).toValue(); });
    // The value is the lambda's own parameter, so its address stays good for the whole call.
    cls.method("Call", [](const AndroidJavaObject& o, std::string m, Value a) {
        return o.call(m, javaArgs({&a})).toValue();
    });
    cls.method("Call", [](const AndroidJavaObject& o, std::string m, Value a, Value b) {
        return o.call(m, javaArgs({&a, &b})).toValue();
    });
    cls.method("Call", [](const AndroidJavaObject& o, std::string m, Value a, Value b, Value c) {
        return o.call(m, javaArgs({&a, &b, &c})).toValue();
    });
    // The static forms follow the same pattern but also work on a class handle, which has no
    // object.
    cls.method("CallStatic",
               [](const AndroidJavaObject& o, std::string m) { return o.callStatic(m).toValue(); });
    cls.method("CallStatic", [](const AndroidJavaObject& o, std::string m, Value a) {
        return o.callStatic(m, javaArgs({&a})).toValue();
    });
    cls.method("CallStatic", [](const AndroidJavaObject& o, std::string m, Value a, Value b) {
        return o.callStatic(m, javaArgs({&a, &b})).toValue();
    });
    cls.method("CallStatic", [](const AndroidJavaObject& o, std::string m, Value a, Value b, Value c) {
        return o.callStatic(m, javaArgs({&a, &b, &c})).toValue();
    });
    cls.method("Get", [](const AndroidJavaObject& o, std::string f) { return o.get(f).toValue(); });
    cls.method("Set",
               [](const AndroidJavaObject& o, std::string f, Value v) { o.set(f, JavaValue::fromValue(v)); });
    cls.method("GetStatic",
               [](const AndroidJavaObject& o, std::string f) { return o.getStatic(f).toValue(); });
    cls.method("SetStatic", [](const AndroidJavaObject& o, std::string f, Value v) {
        o.setStatic(f, JavaValue::fromValue(v));
    });
}

QELT_REFLECT(AndroidJavaClass) {
    // Naming the base gives scripts CallStatic, GetStatic and SetStatic on class handles without
    // registering them again.
    cls.base<AndroidJavaObject>();
    cls.constructor([](std::string className) { return AndroidJavaClass(className); });
}

}  // namespace qelt
