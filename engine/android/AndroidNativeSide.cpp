/*
 * Builds the Java side of a phone out of closures registered in AndroidRuntime by class name.
 * install drops the previous set, creates the one shared AndroidNativeSide and lets defineClasses
 * fill the runtime. From then on bridge calls reach the host code, the SDK bridge, the push
 * plug-in and the settings map through those closures. Closures that need this state hold a weak
 * pointer and go through alive at each call, so they throw once the side is gone. Interface-thread
 * work and messages to scene objects go to the running Engine instead.
 */
#include "engine/android/AndroidNativeSide.h"

#include <nlohmann/json.hpp>

#include "engine/android/AndroidJavaException.h"
#include "engine/android/AndroidRuntime.h"
#include "engine/android/JavaClass.h"
#include "engine/android/JavaObject.h"
#include "engine/core/Engine.h"

namespace qelt {

namespace {

// The owning pointer for the whole process, empty until install and again after uninstall. As a
// function-local static it is built on first use, so static initialisation order does not matter.
std::shared_ptr<AndroidNativeSide>& installed() {
    static std::shared_ptr<AndroidNativeSide> side;
    return side;
}

// Java objects handed out (the activity above all) may outlive an installation; their methods then
// fail as calls into a process that has gone.
AndroidNativeSide& alive(const std::weak_ptr<AndroidNativeSide>& side) {
    std::shared_ptr<AndroidNativeSide> locked = side.lock();
    if (!locked)
        throw AndroidJavaException("android.os.DeadObjectException: the native side is no longer installed");
    return *locked;
}

constexpr const char* SettingsClass = "android.provider.Settings$System";
constexpr const char* VersionClass = "android.os.Build$VERSION";
constexpr const char* IntentClass = "android.content.Intent";
constexpr const char* UriClass = "android.net.Uri";

// Java resolves methods by name and parameter count; a call with another count finds no method.
void expectArity(JavaArgs args, std::size_t count, std::string_view cls, std::string_view method) {
    // The message reports the count that was passed: getInt with one argument gives "getInt taking
    // 1 arguments".
    if (args.size() != count)
        throw AndroidJavaException::noSuchMethod(
            std::string(cls), std::string(method) + " taking " + std::to_string(args.size()) + " arguments");
}

// The engine is looked up at the moment of the call, so defineClasses can run before one exists,
// and a later engine is picked up without reinstalling.
Engine& requireEngine(std::string_view what) {
    Engine* engine = Engine::currentOrNull();
    if (!engine)
        throw AndroidJavaException("java.lang.IllegalStateException: " + std::string(what) +
                                   " without a running engine");
    return *engine;
}

std::shared_ptr<JavaObject> plainObject(std::string className) {
    return std::make_shared<JavaObject>(std::move(className));
}

// Parsing with exceptions switched off turns malformed text into a discarded value, which is not
// an object. Broken or non-object device information therefore gives an empty id, as does a
// missing deviceId.
std::string deviceIdOf(const AndroidDeviceProfile& profile) {
    nlohmann::json device = nlohmann::json::parse(profile.deviceInfo, nullptr, false);
    return device.is_object() ? device.value("deviceId", std::string()) : std::string();
}

}  // namespace

// The profile is passed to sdk_ without a move because the later initialisers and the body still
// read it.
AndroidNativeSide::AndroidNativeSide(AndroidDeviceProfile profile)
    : sdk_(profile),
      push_(std::make_shared<PushPlugin>(profile.pushAccessId, profile.pushAccessKey, deviceIdOf(profile))) {
    host_.receiverObject = profile.hostReceiver;
    host_.answers = profile.hostAnswers;
    host_.echo = profile.hostEcho;
    // Events of the profile arrive as soon as the application registers and listens.
    for (const std::string& event : profile.pushEvents) push_->push(event);
}

AndroidNativeSide& AndroidNativeSide::install(AndroidDeviceProfile profile) {
    // The earlier side is released here, so references obtained from a previous install or from
    // current must not be used afterwards.
    uninstall();
    // The private constructor rules out make_shared. A shared_ptr must own the object before
    // defineClasses runs, or weak_from_this would be empty and the closures would throw
    // DeadObjectException at each call.
    installed().reset(new AndroidNativeSide(std::move(profile)));
    installed()->defineClasses();
    return *installed();
}

void AndroidNativeSide::uninstall() {
    AndroidRuntime& runtime = AndroidRuntime::instance();
    // The list has to name each class that defineClasses registers, or a leftover would stay
    // findable. removeClass ignores absent names, so this also works with nothing installed.
    for (std::string_view name : {PlayerClassName, ActivityClassName, SdkBridgeClassName, PushProxyClassName,
                                  std::string_view(SettingsClass), std::string_view(VersionClass),
                                  std::string_view(IntentClass), std::string_view(UriClass)})
        runtime.removeClass(name);
    installed().reset();
}

// Null when nothing is installed; the pointer is borrowed and lasts until the next install or
// uninstall.
AndroidNativeSide* AndroidNativeSide::current() noexcept {
    return installed().get();
}

void AndroidNativeSide::defineClasses() {
    AndroidRuntime& runtime = AndroidRuntime::instance();
    // This has to be weak: the side owns activity_ and activity_ owns closures, so a strong
    // pointer would form a cycle and uninstall could not free the side.
    const std::weak_ptr<AndroidNativeSide> side = weak_from_this();
    const std::string activityClass(ActivityClassName);

    // The activity: the host code's two entries and what the platform offers every activity.
    activity_ = plainObject(activityClass);
    for (const char* method : {"CallAndroidFunc", "CallAndroidFuncNoParam"}) {
        // Capturing method as a plain pointer works because string literals live for the whole
        // program; activityClass is a local string and is copied into the closure.
        activity_->defineMethod(method, [side, method, activityClass](JavaObject&, JavaArgs args) {
            expectArity(args, 1, activityClass, method);
            alive(side).host_.onCall(method, args[0].asString());
            return JavaValue();
        });
    }
    activity_->defineMethod("runOnUiThread", [activityClass](JavaObject&, JavaArgs args) {
        expectArity(args, 1, activityClass, "runOnUiThread");
        // Copied out of args, since the work runs after this call has returned. A null argument
        // fails here and not at the drain, because asRunnable accepts no null.
        JavaValue::Runnable work = args[0].asRunnable();
        // The interface thread is the engine's main thread here: the work runs at the next drain.
        requireEngine("runOnUiThread").mainThreadQueue().post(std::move(work));
        return JavaValue();
    });
    activity_->defineMethod("getPackageName", [activityClass](JavaObject&, JavaArgs args) {
        expectArity(args, 0, activityClass, "getPackageName");
        // Without an engine a fixed name is returned, unlike runOnUiThread and sendMessage, which
        // throw.
        Engine* engine = Engine::currentOrNull();
        return JavaValue(engine ? engine->application().identifier() : std::string("com.qelt.client"));
    });
    // The resolver is a bare token without methods: getInt and putInt count their first argument
    // but never read it.
    auto resolver = plainObject("android.content.ContentResolver");
    activity_->defineMethod("getContentResolver",
                            [resolver](JavaObject&, JavaArgs) { return JavaValue(resolver); });
    auto window = plainObject("android.view.Window");
    window->defineMethod("getAttributes", [side](JavaObject&, JavaArgs) {
        // Each call builds a fresh object with a copy of the brightness. Starting from -1, setting
        // its screenBrightness to 0.5 leaves windowBrightness_ at -1 until setAttributes hands the
        // object back.
        auto attributes = plainObject("android.view.WindowManager$LayoutParams");
        attributes->setField("screenBrightness", alive(side).windowBrightness_);
        return JavaValue(attributes);
    });
    window->defineMethod("setAttributes", [side](JavaObject&, JavaArgs args) {
        expectArity(args, 1, "android.view.Window", "setAttributes");
        auto attributes = args[0].asObject();
        if (!attributes) throw AndroidJavaException("java.lang.NullPointerException: setAttributes(null)");
        // asFloat takes a float, int or long but not a double, and field throws if
        // screenBrightness was never set; in either failure the old brightness stays.
        alive(side).windowBrightness_ = attributes->field("screenBrightness").asFloat();
        return JavaValue();
    });
    activity_->defineMethod("getWindow", [window](JavaObject&, JavaArgs) { return JavaValue(window); });
    activity_->defineMethod("startActivity", [side, activityClass](JavaObject&, JavaArgs args) {
        expectArity(args, 1, activityClass, "startActivity");
        auto intent = args[0].asObject();
        if (!intent) throw AndroidJavaException("java.lang.NullPointerException: startActivity(null)");
        // Both fields are read before anything is appended, so a field that is absent or not a
        // string throws and records nothing. Null becomes an empty string: an intent given only
        // the action "A" is recorded as ("A", "").
        alive(side).started_.emplace_back(intent->field("action").asString(),
                                          intent->field("data").asString());
        return JavaValue();
    });
    // The methods sit on the activity object; the class is registered without static members, just
    // so that its name can be found.
    runtime.defineClass(activityClass);

    // The engine's player class: where the activity is found and how native code answers scene objects.
    auto player = runtime.defineClass(std::string(PlayerClassName));
    player->setStaticField("currentActivity", activity_);
    player->defineStaticMethod("sendMessage", [](JavaArgs args) {
        expectArity(args, 3, PlayerClassName, "sendMessage");
        requireEngine("sendMessage").postMessage(args[0].asString(), args[1].asString(), args[2].asString());
        return JavaValue();
    });

    // The platform SDK's bridge class.
    auto bridge = runtime.defineClass(std::string(SdkBridgeClassName));
    bridge->defineStaticMethod("invoke", [side](JavaArgs args) {
        expectArity(args, 2, SdkBridgeClassName, "invoke");
        // No answer becomes a Java null and an empty answer stays a string, though a caller
        // reading either with asString gets "".
        std::optional<std::string> answer = alive(side).sdk_.invoke(args[0].asString(), args[1].asString());
        return answer ? JavaValue(*answer) : JavaValue();
    });
    bridge->defineStaticMethod("isSupport", [side](JavaArgs args) {
        expectArity(args, 1, SdkBridgeClassName, "isSupport");
        return JavaValue(alive(side).sdk_.isSupport(args[0].asString()));
    });
    bridge->defineStaticMethod("setCallbackDefault", [side](JavaArgs args) {
        expectArity(args, 2, SdkBridgeClassName, "setCallbackDefault");
        return JavaValue(alive(side).sdk_.setCallbackDefault(args[0].asString(), args[1].asString()));
    });

    // The push plug-in's proxy class: one proxy object for the installation.
    auto pushClass = runtime.defineClass(std::string(PushProxyClassName));
    // The proxy is made once, while this closure is being built, so repeated Instance calls return
    // the same object.
    pushClass->defineStaticMethod("Instance", [proxy = push_->makeProxy(push_)](JavaArgs args) {
        expectArity(args, 0, PushProxyClassName, "Instance");
        return JavaValue(proxy);
    });

    // Platform classes behind the screen-brightness utilities.
    auto settings = runtime.defineClass(SettingsClass);
    settings->defineStaticMethod("getInt", [side](JavaArgs args) {
        expectArity(args, 2, SettingsClass, "getInt");
        auto& values = alive(side).settings_;
        auto found = values.find(args[1].asString());
        // A setting never stored throws, as Android's two-argument getInt does, instead of reading
        // as 0.
        if (found == values.end())
            throw AndroidJavaException("android.provider.Settings$SettingNotFoundException: " +
                                       args[1].asString());
        return JavaValue(found->second);
    });
    settings->defineStaticMethod("putInt", [side](JavaArgs args) {
        expectArity(args, 3, SettingsClass, "putInt");
        AndroidNativeSide& native = alive(side);
        if (!native.canWriteSettings)
            throw AndroidJavaException(
                "java.lang.SecurityException: the application may not write system settings");
        // The right side of an assignment is evaluated first, so a value that is not an int throws
        // without leaving a zero entry in the map.
        native.settings_[args[1].asString()] = args[2].asInt();
        return JavaValue(true);
    });
    settings->defineStaticMethod("canWrite", [side](JavaArgs args) {
        expectArity(args, 1, SettingsClass, "canWrite");
        return JavaValue(alive(side).canWriteSettings);
    });
    auto version = runtime.defineClass(VersionClass);
    version->setStaticField("SDK_INT", 33);

    auto intent = runtime.defineClass(IntentClass);
    intent->setConstructor([](JavaArgs args) {
        expectArity(args, 0, IntentClass, "<init>");
        auto object = plainObject(IntentClass);
        // Both fields exist from the start because field throws for a name never set, and
        // startActivity reads both even when the caller filled in one.
        object->setField("action", JavaValue());
        object->setField("data", JavaValue());
        object->defineMethod("setAction", [](JavaObject& self, JavaArgs a) {
            expectArity(a, 1, IntentClass, "setAction");
            self.setField("action", a[0]);
            // Returning the intent itself allows chained calls, as in Java. Capturing object in
            // the closure instead of using self would make the intent own itself and never be
            // freed.
            return JavaValue(self.shared_from_this());
        });
        object->defineMethod("setData", [](JavaObject& self, JavaArgs a) {
            expectArity(a, 1, IntentClass, "setData");
            auto uri = a[0].asObject();
            // Stores the text and not the Uri object, because startActivity reads data with
            // asString, which rejects objects. A null Uri clears the field.
            self.setField("data", uri ? uri->field("text") : JavaValue());
            return JavaValue(self.shared_from_this());
        });
        return object;
    });
    auto uri = runtime.defineClass(UriClass);
    uri->defineStaticMethod("parse", [](JavaArgs args) {
        expectArity(args, 1, UriClass, "parse");
        auto object = plainObject(UriClass);
        // The text is kept as given, without parsing; a null argument becomes an empty string.
        object->setField("text", args[0].asString());
        return JavaValue(object);
    });
}

}  // namespace qelt
