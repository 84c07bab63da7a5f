#pragma once

#include <stdexcept>
#include <string>

namespace qelt {

// A failure on the Java side of the bridge: a class, method or field that does not exist, an argument
// of the wrong kind, or an exception thrown by the Java code itself. The text reads as Java prints it
// ("java.lang.ClassNotFoundException: com.example.Missing").
class AndroidJavaException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    static AndroidJavaException classNotFound(const std::string& className);
    static AndroidJavaException noSuchMethod(const std::string& className, const std::string& method);
    static AndroidJavaException noSuchField(const std::string& className, const std::string& field);
    static AndroidJavaException classCast(const std::string& from, const std::string& to);
    static AndroidJavaException illegalArgument(const std::string& message);
};

}  // namespace qelt
