#pragma once

#include <string>
#include <vector>

#include "engine/android/AndroidJavaObject.h"
#include "engine/core/reflect/Value.h"

namespace qelt {

// The plain call into the game's Android host code: a method of the current activity, by name.
class AndroidFunc {
public:
    // The engine's player class, whose static "currentActivity" is the activity.
    static constexpr const char* PlayerClassName = "com.qelt.player.QeltPlayer";

    static inline AndroidJavaObject platformAndroidObject;

    // Fetches the activity when it is not yet known; a failure is logged and leaves it unknown.
    static void Init();
    // Calls the activity's method className with param; failures are logged, never passed on.
    static void AndroidCall(const std::string& className, const std::vector<Value>& param);
    static void Call(const std::string& param);
    static void CallNoParam(const std::string& param);
};

}  // namespace qelt
