/*
 * Makes the bridge's exceptions with the Java class name at the front of the text; the factories
 * only return the exception, and the caller throws it.
 */
#include "engine/android/AndroidJavaException.h"

namespace qelt {

AndroidJavaException AndroidJavaException::classNotFound(const std::string& className) {
    return AndroidJavaException("java.lang.ClassNotFoundException: " + className);
}

AndroidJavaException AndroidJavaException::noSuchMethod(const std::string& className,
                                                        const std::string& method) {
    // For method "share" and class "com.example.A" this reads: java.lang.NoSuchMethodError: no
    // method with name='share' in class com.example.A.
    return AndroidJavaException("java.lang.NoSuchMethodError: no method with name='" + method +
                                "' in class " + className);
}

AndroidJavaException AndroidJavaException::noSuchField(const std::string& className,
                                                       const std::string& field) {
    // The same pattern as for a missing method, with the field's name in the quotes.
    return AndroidJavaException("java.lang.NoSuchFieldError: no field with name='" + field + "' in class " +
                                className);
}

AndroidJavaException AndroidJavaException::classCast(const std::string& from, const std::string& to) {
    return AndroidJavaException("java.lang.ClassCastException: " + from + " cannot be cast to " + to);
}

AndroidJavaException AndroidJavaException::illegalArgument(const std::string& message) {
    return AndroidJavaException("java.lang.IllegalArgumentException: " + message);
}

}  // namespace qelt
