/*
 * Gives game code and scripts one push proxy, a component that forwards calls to the Java plug-in
 * and routes its answers back. Instance creates the object, fetches the Java side and attaches a
 * receiver. Operations go through operate, which stores the callbacks in m_callbackMap under a
 * running index and sends that index along; the answer returns as "index#text" to
 * CommonSucCallback or CommonFailCallback, which take the entry out and run it. Calls without
 * callbacks use callJava. Events arrive separately in OnReceiverCallback and go on to the
 * receiver.
 */
#include "src/platform/push/TPNSProxy.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "engine/android/AndroidJavaClass.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

namespace {

constexpr const char* Tag = "[TPNS] ";

Ref<TPNSProxy>& instance() {
    static Ref<TPNSProxy> proxy;
    return proxy;
}

void logError(const std::string& line) {
    if (Engine* engine = Engine::currentOrNull()) engine->console().write(LogType::Error, Tag + line);
}

// The list crosses to Java as one text: tags a and b become ["a","b"], and an empty list becomes
// [].
std::string jsonArray(const std::vector<std::string>& texts) {
    return nlohmann::json(texts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The failure side of an operation: "code#message" to the caller's (code, message).
std::function<void(std::string)> failureWrapper(TPNSProxy::FailCallback fail) {
    // Only a whole number before the first '#' is accepted: "-5#no network" has cut = 2 and calls
    // fail(-5, "no network"). "12x#m" stops at x before end, "#m" has cut = 0 and "m" has no '#',
    // so these are logged and fail is not run. A number too large for int is rejected through ec.
    return [fail = std::move(fail)](const std::string& param) {
        std::size_t cut = param.find('#');
        int code = 0;
        const char* end = param.data() + (cut == std::string::npos ? 0 : cut);
        auto [stop, ec] = std::from_chars(param.data(), end, code);
        if (cut == std::string::npos || cut == 0 || ec != std::errc{} || stop != end) {
            logError("a failure answer without a code and a message is rejected: " + param);
            return;
        }
        if (fail) fail(code, param.substr(cut + 1));
    };
}

}  // namespace

TPNSProxy* TPNSProxy::Instance() {
    if (TPNSProxy* proxy = instance().get()) return proxy;
    if (!Engine::currentOrNull()) {
        logError("no engine runs: the push proxy cannot be created");
        return nullptr;
    }
    GameObject* object = GameObject::create(ObjectName);
    TPNSProxy* proxy = object->addComponent<TPNSProxy>();
    // Stored before the Java side is fetched, so a missing plug-in still leaves a proxy for later
    // calls to find; those calls then log an error and return.
    instance() = Ref<TPNSProxy>(proxy);
    try {
        proxy->m_JavaProxy =
            AndroidJavaObject::from(AndroidJavaClass(JavaProxyClassName).callStatic("Instance"));
    } catch (const std::exception& e) {
        logError(std::string("the push plug-in is not available: ") + e.what());
    }
    // Comes after m_JavaProxy is set, because connecting a receiver may call Java. This new one
    // has no handlers, so it asks for nothing yet.
    proxy->SetReceiver(std::make_shared<TPNSMessageReceiver>());
    return proxy;
}

void TPNSProxy::SetReceiver(std::shared_ptr<TPNSMessageReceiver> receiver) {
    receiver_ = std::move(receiver);
    if (!receiver_) return;
    // The receiver is shared and may outlive the proxy, so its listener holds a Ref and checks it
    // instead of capturing this.
    Ref<TPNSProxy> self(this);
    receiver_->connect([self](const std::string& eventName) {
        if (TPNSProxy* proxy = self.get())
            proxy->callJava("registerReceiverCallback", {eventName, proxy->gameObject()->name()});
    });
}

std::vector<JavaValue> TPNSProxy::callbackArgs(SuccessCallback success, FailCallback fail) {
    // Without callbacks nothing is stored and Java gets two empty values, so no entry waits for an
    // answer.
    if (!success && !fail) return {JavaValue(), JavaValue()};
    // Raised before use, so with m_CbIdx at 4 the entry is "5". The failure side is wrapped even
    // when fail is empty, so a malformed failure answer is still logged.
    std::string index = std::to_string(++m_CbIdx);
    m_callbackMap[index] = XGIOperateCallback{std::move(success), failureWrapper(std::move(fail))};
    return {gameObject()->name(), index};
}

// For calls without callbacks: an exception or a missing plug-in is logged and turned into an
// empty JavaValue, so callers need no try of their own.
JavaValue TPNSProxy::callJava(std::string_view method, std::vector<JavaValue> args) {
    try {
        if (m_JavaProxy.isNull()) throw std::runtime_error("the push plug-in is not available");
        return m_JavaProxy.call(method, std::move(args));
    } catch (const std::exception& e) {
        logError(std::string(method) + " failed: " + e.what());
        return {};
    }
}

// Stores the callbacks before the call, since an answer may come while it is still running. It
// cannot use callJava, which swallows the exception: here a failure must also remove the entry, or
// it would stay in the map with no answer to come. On such a failure neither callback runs.
void TPNSProxy::operate(std::string_view method, std::vector<JavaValue> args, SuccessCallback success,
                        FailCallback fail) {
    std::vector<JavaValue> cb = callbackArgs(std::move(success), std::move(fail));
    std::string index = cb[1].isNull() ? std::string() : cb[1].asString();
    // Java gets the operation's own arguments first, then the object name and index: BindAccount
    // for "u1" with a callback sends "u1", the object's name and, say, "5".
    args.insert(args.end(), cb.begin(), cb.end());
    try {
        if (m_JavaProxy.isNull()) throw std::runtime_error("the push plug-in is not available");
        m_JavaProxy.call(method, std::move(args));
    } catch (const std::exception& e) {
        logError(std::string(method) + " failed: " + e.what());
        if (!index.empty()) m_callbackMap.erase(index);
    }
}

void TPNSProxy::RegisterPush(SuccessCallback success, FailCallback fail) {
    operate("registerPush", {}, std::move(success), std::move(fail));
}
void TPNSProxy::Unregister(SuccessCallback success, FailCallback fail) {
    operate("unregister", {}, std::move(success), std::move(fail));
}
void TPNSProxy::BindAccount(const std::string& account, SuccessCallback success, FailCallback fail) {
    operate("bindAccount", {account}, std::move(success), std::move(fail));
}
void TPNSProxy::AppendAccount(const std::string& account, SuccessCallback success, FailCallback fail) {
    operate("appendAccount", {account}, std::move(success), std::move(fail));
}
void TPNSProxy::DelAccount(const std::string& account, SuccessCallback success, FailCallback fail) {
    operate("delAccount", {account}, std::move(success), std::move(fail));
}
void TPNSProxy::DelAllAccount(SuccessCallback success, FailCallback fail) {
    operate("delAllAccount", {}, std::move(success), std::move(fail));
}
void TPNSProxy::SetTag(const std::string& tagStr, SuccessCallback success, FailCallback fail) {
    operate("setTag", {tagStr}, std::move(success), std::move(fail));
}
void TPNSProxy::DeleteTag(const std::string& tagStr, SuccessCallback success, FailCallback fail) {
    operate("deleteTag", {tagStr}, std::move(success), std::move(fail));
}
void TPNSProxy::SetTags(const std::string& operationName, const std::vector<std::string>& tags,
                        SuccessCallback success, FailCallback fail) {
    operate("setTags", {operationName, jsonArray(tags)}, std::move(success), std::move(fail));
}
void TPNSProxy::AddTags(const std::string& operationName, const std::vector<std::string>& tags,
                        SuccessCallback success, FailCallback fail) {
    operate("addTags", {operationName, jsonArray(tags)}, std::move(success), std::move(fail));
}
void TPNSProxy::DeleteTags(const std::string& operationName, const std::vector<std::string>& tags,
                           SuccessCallback success, FailCallback fail) {
    operate("deleteTags", {operationName, jsonArray(tags)}, std::move(success), std::move(fail));
}
void TPNSProxy::CleanTags(const std::string& operationName, SuccessCallback success, FailCallback fail) {
    operate("cleanTags", {operationName}, std::move(success), std::move(fail));
}

std::string TPNSProxy::GetToken() {
    JavaValue token = callJava("getToken", {});
    // Anything but a string, such as the empty value of a failed call, becomes an empty text, so
    // callers cannot tell a failure from an empty token.
    return token.kind() == JavaValue::Kind::String ? token.asString() : std::string();
}
std::string TPNSProxy::GetOtherPushToken() {
    JavaValue token = callJava("getOtherPushToken", {});
    return token.kind() == JavaValue::Kind::String ? token.asString() : std::string();
}

void TPNSProxy::CreateNotificationChannel(const std::string& channelId, const std::string& channelName,
                                          bool enableVibration, bool enableLights, bool enableSound,
                                          const std::string& soundUri) {
    callJava("createNotificationChannel",
             {channelId, channelName, enableVibration, enableLights, enableSound, soundUri});
}
void TPNSProxy::CancelNotifaction(int notifactionId) {
    callJava("cancelNotifaction", {notifactionId});
}
void TPNSProxy::CancelAllNotifaction() {
    callJava("cancelAllNotifaction", {});
}

void TPNSProxy::AddLocalNotification(int type, const std::string& title, const std::string& content,
                                     const std::string& date, const std::string& hour,
                                     const std::string& minute, const std::string& activityName) {
    // Fields not assigned here keep the defaults of XGLocalMessage. The minute parameter goes to
    // the field min, and action_type is fixed at 1, so a caller who needs another value uses the
    // overload that takes a record.
    auto msg = std::make_shared<XGLocalMessage>();
    msg->type = type;
    msg->title = title;
    msg->content = content;
    msg->date = date;
    msg->hour = hour;
    msg->min = minute;
    msg->activity = activityName;
    msg->action_type = 1;
    AddLocalNotification(msg);
}
void TPNSProxy::AddLocalNotification(const std::shared_ptr<XGLocalMessage>& msg) {
    // ToJson takes a reference, so a null message has to stop here.
    if (!msg) {
        logError("addLocalNotification needs a local message");
        return;
    }
    callJava("addLocalNotification", {PushRecordJson::ToJson(*msg)});
}

void TPNSProxy::SetAccessId(std::int64_t accessId) {
    // int64_t is long on some platforms and long long on others; the cast gives JavaValue the same
    // type on both.
    callJava("setAccessId", {JavaValue(static_cast<long long>(accessId))});
}
void TPNSProxy::SetAccessKey(const std::string& accessKey) {
    callJava("setAccessKey", {accessKey});
}
void TPNSProxy::SetOppoPushAppKeyAndSecret() {
    callJava("setOppoPushAppKeyAndSecret", {});
}
void TPNSProxy::SetOppoPushAppKeyAndSecret(const std::string& appKey, const std::string& appSecret) {
    callJava("setOppoPushAppKeyAndSecret", {appKey, appSecret});
}
void TPNSProxy::SetMiPushAppIdAndKey() {
    callJava("setMiPushAppIdAndKey", {});
}
void TPNSProxy::SetMiPushAppIdAndKey(const std::string& appId, const std::string& appKey) {
    callJava("setMiPushAppIdAndKey", {appId, appKey});
}
void TPNSProxy::SetMeizuPushAppIdAndKey() {
    callJava("setMeizuPushAppIdAndKey", {});
}
void TPNSProxy::SetMeizuPushAppIdAndKey(const std::string& appId, const std::string& appKey) {
    callJava("setMeizuPushAppIdAndKey", {appId, appKey});
}
void TPNSProxy::EnableOtherPush(bool isEnable) {
    // Sent as text, not as a boolean, while EnableDebug sends the integer 1 or 0; keep these types
    // when changing either call, as they decide what Java receives.
    callJava("enableOtherPush", {isEnable ? "true" : "false"});
}
void TPNSProxy::EnableDebug(bool isEnable) {
    callJava("enableDebug", {isEnable ? 1 : 0});
}
void TPNSProxy::ChangeHuaweiBadgeNum(int num) {
    callJava("changeHuaweiBadgeNum", {num});
}
void TPNSProxy::ResetHuaweiBadgeNum() {
    callJava("resetHuaweiBadgeNum", {});
}

// There are two levels of JSON: the text holds Type and Data, and Data is itself a JSON text that
// dispatch parses for the matching event. An object without Type passes the check with an empty
// Type and matches no event.
void TPNSProxy::OnReceiverCallback(const std::string& json) {
    std::shared_ptr<AndroidMsg> message = PushRecordJson::FromJson<AndroidMsg>(json);
    if (!message) {
        logError("a push event that is not JSON is ignored");
        return;
    }
    if (receiver_) receiver_->dispatch(*message);
}

// Splits at the first '#' only: "5#-3#denied" looks up "5" and leaves "-3#denied", which the
// failure wrapper splits again. Text without '#' or with an unknown index returns false, and so
// does a second answer, as the first one removed the entry.
bool TPNSProxy::takeCallback(const std::string& text, XGIOperateCallback& callback, std::string& param) {
    std::size_t cut = text.find('#');
    if (cut == std::string::npos) return false;
    auto found = m_callbackMap.find(text.substr(0, cut));
    if (found == m_callbackMap.end()) return false;
    // Out of the map before the call, so a callback that starts another operation or fails leaves no stale
    // entry.
    callback = std::move(found->second);
    m_callbackMap.erase(found);
    param = text.substr(cut + 1);
    return true;
}

// The entry holds both callbacks and is taken out whole, so an operation ends with its success or
// its failure callback, not both. An answer whose callback was left empty still clears the entry.
void TPNSProxy::CommonSucCallback(const std::string& text) {
    XGIOperateCallback callback;
    std::string param;
    if (takeCallback(text, callback, param) && callback.sCallback) callback.sCallback(param);
}

void TPNSProxy::CommonFailCallback(const std::string& text) {
    XGIOperateCallback callback;
    std::string param;
    if (takeCallback(text, callback, param) && callback.fCallback) callback.fCallback(param);
}

namespace {

using Success = TPNSProxy::SuccessCallback;
using Fail = TPNSProxy::FailCallback;

// An operation whose trailing success and failure callbacks scripts may leave out.
template <class... A>
struct WithCallbacks {
    // Adds three overloads under one name: the arguments alone, with a success callback, and with
    // both. A missing callback is passed as nullptr, which makes an empty function, so
    // callbackArgs stores nothing when both are absent. Op is a template argument, so the lambdas
    // capture nothing.
    template <auto Op>
    static void add(ClassBuilder<TPNSProxy>& cls, std::string_view name) {
        cls.method(name, [](TPNSProxy& p, A... a) { (p.*Op)(a..., nullptr, nullptr); });
        cls.method(name, [](TPNSProxy& p, A... a, Success s) { (p.*Op)(a..., std::move(s), nullptr); });
        cls.method(
            name, [](TPNSProxy& p, A... a, Success s, Fail f) { (p.*Op)(a..., std::move(s), std::move(f)); });
    }
};

using Tags = std::vector<std::string>;

}  // namespace

QELT_REFLECT(TPNSProxy) {
    cls.base<Behaviour>();
    cls.constant("ObjectName", std::string(TPNSProxy::ObjectName));
    // Reading this property creates the proxy if there is none yet.
    cls.staticProperty("Instance", [] { return TPNSProxy::Instance(); });
    cls.field("m_JavaProxy", &TPNSProxy::m_JavaProxy);
    // Setting it back could reuse the index of a waiting operation and overwrite its callbacks, so
    // scripts may only read it.
    cls.readOnlyField("m_CbIdx", &TPNSProxy::m_CbIdx);
    cls.property("PendingCount", [](const TPNSProxy& p) { return static_cast<int>(p.m_callbackMap.size()); });
    // Assigning goes through SetReceiver, so a receiver set by a script is connected too.
    cls.property(
        "Receiver", [](const TPNSProxy& p) { return p.Receiver(); },
        [](TPNSProxy& p, std::shared_ptr<TPNSMessageReceiver> r) { p.SetReceiver(std::move(r)); });
    WithCallbacks<>::add<&TPNSProxy::RegisterPush>(cls, "RegisterPush");
    WithCallbacks<>::add<&TPNSProxy::Unregister>(cls, "Unregister");
    WithCallbacks<std::string>::add<&TPNSProxy::BindAccount>(cls, "BindAccount");
    WithCallbacks<std::string>::add<&TPNSProxy::AppendAccount>(cls, "AppendAccount");
    WithCallbacks<std::string>::add<&TPNSProxy::DelAccount>(cls, "DelAccount");
    WithCallbacks<>::add<&TPNSProxy::DelAllAccount>(cls, "DelAllAccount");
    WithCallbacks<std::string>::add<&TPNSProxy::SetTag>(cls, "SetTag");
    WithCallbacks<std::string>::add<&TPNSProxy::DeleteTag>(cls, "DeleteTag");
    WithCallbacks<std::string, Tags>::add<&TPNSProxy::SetTags>(cls, "SetTags");
    WithCallbacks<std::string, Tags>::add<&TPNSProxy::AddTags>(cls, "AddTags");
    WithCallbacks<std::string, Tags>::add<&TPNSProxy::DeleteTags>(cls, "DeleteTags");
    WithCallbacks<std::string>::add<&TPNSProxy::CleanTags>(cls, "CleanTags");
    cls.method("GetToken", &TPNSProxy::GetToken);
    cls.method("GetOtherPushToken", &TPNSProxy::GetOtherPushToken);
    cls.method("CreateNotificationChannel", &TPNSProxy::CreateNotificationChannel);
    cls.method("CancelNotifaction", &TPNSProxy::CancelNotifaction);
    cls.method("CancelAllNotifaction", &TPNSProxy::CancelAllNotifaction);
    // Overloaded methods are registered through lambdas, since a bare member pointer would not say
    // which overload is meant.
    cls.method("AddLocalNotification",
               [](TPNSProxy& p, int type, std::string title, std::string content, std::string date,
                  std::string hour, std::string minute, std::string activityName) {
                   p.AddLocalNotification(type, title, content, date, hour, minute, activityName);
               });
    cls.method("AddLocalNotification",
               [](TPNSProxy& p, std::shared_ptr<XGLocalMessage> msg) { p.AddLocalNotification(msg); });
    cls.method("SetAccessId", &TPNSProxy::SetAccessId);
    cls.method("SetAccessKey", &TPNSProxy::SetAccessKey);
    cls.method("SetOppoPushAppKeyAndSecret", [](TPNSProxy& p) { p.SetOppoPushAppKeyAndSecret(); });
    cls.method("SetOppoPushAppKeyAndSecret",
               [](TPNSProxy& p, std::string k, std::string s) { p.SetOppoPushAppKeyAndSecret(k, s); });
    cls.method("SetMiPushAppIdAndKey", [](TPNSProxy& p) { p.SetMiPushAppIdAndKey(); });
    cls.method("SetMiPushAppIdAndKey",
               [](TPNSProxy& p, std::string i, std::string k) { p.SetMiPushAppIdAndKey(i, k); });
    cls.method("SetMeizuPushAppIdAndKey", [](TPNSProxy& p) { p.SetMeizuPushAppIdAndKey(); });
    cls.method("SetMeizuPushAppIdAndKey",
               [](TPNSProxy& p, std::string i, std::string k) { p.SetMeizuPushAppIdAndKey(i, k); });
    cls.method("EnableOtherPush", &TPNSProxy::EnableOtherPush);
    cls.method("EnableDebug", &TPNSProxy::EnableDebug);
    cls.method("ChangeHuaweiBadgeNum", &TPNSProxy::ChangeHuaweiBadgeNum);
    cls.method("ResetHuaweiBadgeNum", &TPNSProxy::ResetHuaweiBadgeNum);
    // These three take the plug-in's texts: events as JSON, answers as "index#text".
    cls.method("OnReceiverCallback", &TPNSProxy::OnReceiverCallback);
    cls.method("CommonSucCallback", &TPNSProxy::CommonSucCallback);
    cls.method("CommonFailCallback", &TPNSProxy::CommonFailCallback);
}

}  // namespace qelt
