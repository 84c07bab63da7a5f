#pragma once

#include <string>

#include "engine/android/AndroidJavaObject.h"

namespace qelt {

// A handle on a Java class by qualified name, for its static methods and fields. Constructing it
// throws AndroidJavaException (ClassNotFoundException) when the Java side has no such class.
class AndroidJavaClass : public AndroidJavaObject {
public:
    // A null class handle.
    AndroidJavaClass() = default;
    explicit AndroidJavaClass(const std::string& className);

    // The qualified name, empty for a null handle.
    std::string name() const;
};

}  // namespace qelt
