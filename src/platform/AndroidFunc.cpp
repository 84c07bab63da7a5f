/*
 * Turns script calls into Java method calls on the current activity. Call and CallNoParam both go
 * through AndroidCall, which runs Init first, so callers need no set-up of their own. The activity
 * handle is shared static state, kept after the first successful fetch.
 */
#include "src/platform/AndroidFunc.h"

#include "engine/android/AndroidJavaClass.h"
#include "engine/core/reflect/Registry.h"
#include "src/diagnostics/Log.h"

namespace qelt {

void AndroidFunc::Init() {
    // A failed fetch leaves the handle null, so the next call tries again.
    if (!platformAndroidObject.isNull()) return;
    try {
        AndroidJavaClass player(PlayerClassName);
        platformAndroidObject = AndroidJavaObject::from(player.getStatic("currentActivity"));
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

void AndroidFunc::AndroidCall(const std::string& className, const std::vector<Value>& param) {
    try {
        Init();
        std::vector<JavaValue> args;
        args.reserve(param.size());
        for (const Value& value : param) args.push_back(JavaValue::fromValue(value));
        platformAndroidObject.call(className, std::move(args));
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

void AndroidFunc::Call(const std::string& param) {
    Log::Debug("CallSDKFun param={0}", param);
    AndroidCall("CallAndroidFunc", {Value(param)});
}

void AndroidFunc::CallNoParam(const std::string& param) {
    Log::Debug("CallSDKFunNoParam param={0}", param);
    // The text is still passed here, as the Java method's one argument.
    AndroidCall("CallAndroidFuncNoParam", {Value(param)});
}

QELT_REFLECT(AndroidFunc) {
    cls.staticField("platformAndroidObject", &AndroidFunc::platformAndroidObject);
    cls.staticMethod("Init", &AndroidFunc::Init);
    cls.staticMethod("AndroidCall", [](std::string className, std::vector<Value> param) {
        AndroidFunc::AndroidCall(className, param);
    });
    // Lets scripts leave out the list; the Java method then gets no arguments.
    cls.staticMethod("AndroidCall", [](std::string className) { AndroidFunc::AndroidCall(className, {}); });
    cls.staticMethod("Call", &AndroidFunc::Call);
    cls.staticMethod("CallNoParam", &AndroidFunc::CallNoParam);
}

}  // namespace qelt
