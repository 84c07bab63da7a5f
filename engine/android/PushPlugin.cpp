/*
 * Emulates a push service behind a Java proxy object. Each proxy method leads into call, which
 * records the call, checks its argument count and changes the registration, account, tag, channel
 * or notification state. Outcomes leave by two routes: a callback named by the last two arguments,
 * and a result event for the receiver registered for that type. Events given to push go through a
 * queue that flushPending empties once the device is registered and their type has a receiver.
 * Registration and receiver setup may therefore come in either order.
 */
#include "engine/android/PushPlugin.h"

#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/android/AndroidJavaException.h"
#include "engine/android/JavaObject.h"
#include "engine/core/Engine.h"

namespace qelt {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* ProxyClass = "com.qelt.push.TPNSProxy";
constexpr const char* Tag = "[TPNS native] ";

constexpr std::array<std::string_view, 9> EventNames = {
    "onRegisterResult",  "onUnregisterResult",         "onSetTagResult",
    "onDeleteTagResult", "onSetAccountResult",         "onDeleteAccountResult",
    "onTextMessage",     "onNotificationShowedResult", "onNotificationClickedResult"};

void console(LogType type, const std::string& line) {
    if (Engine* engine = Engine::currentOrNull()) engine->console().write(type, Tag + line);
}

// Without a current engine the message is dropped and the caller is not told.
void send(const std::string& object, const std::string& method, const std::string& text) {
    if (Engine* engine = Engine::currentOrNull()) engine->postMessage(object, method, text);
}

// A wrong argument count is reported as a missing method, much as Java finds no overload with that
// many parameters.
void expectArity(JavaArgs args, std::size_t count, std::string_view method) {
    if (args.size() != count)
        throw AndroidJavaException::noSuchMethod(
            ProxyClass, std::string(method) + " taking " + std::to_string(args.size()) + " arguments");
}

// How a call is recorded; the access key is a secret and never kept in clear.
std::string printed(std::string_view method, JavaArgs args) {
    // Tested before the arguments are looked at, so a call with the wrong number of them is masked
    // too.
    if (method == "setAccessKey") return "***";
    std::string text;
    for (const JavaValue& arg : args) {
        if (!text.empty()) text += ", ";
        switch (arg.kind()) {
            case JavaValue::Kind::Null:
                text += "null";
                break;
            case JavaValue::Kind::Bool:
                text += arg.asBool() ? "true" : "false";
                break;
            case JavaValue::Kind::Int:
            case JavaValue::Kind::Long:
                text += std::to_string(arg.asLong());
                break;
            case JavaValue::Kind::String:
                text += '"' + arg.asString() + '"';
                break;
            // Floating-point numbers, objects and runnables are recorded by type name only,
            // without their value.
            default:
                text += arg.typeName();
                break;
        }
    }
    return text;
}

// Gives JSON text, not an object: code 0 and "vip" become {"Code":0,"Msg":"vip"}. sendEvent puts
// it in "Data" as a string, so a receiver has to parse twice.
std::string commonParam(int code, const std::string& message) {
    return Json{{"Code", code}, {"Msg", message}}.dump();
}

// A tags argument: a JSON array of texts.
std::vector<std::string> tagList(const std::string& text) {
    // Malformed JSON and values other than arrays both end as an empty list, which tagOperation
    // refuses.
    Json list = Json::parse(text, nullptr, false);
    std::vector<std::string> tags;
    if (!list.is_array()) return tags;
    // An element that is not text becomes an empty tag instead of being skipped. validTag then
    // rejects it, so ["a",5] fails as a whole and "a" is not applied alone.
    for (const Json& tag : list) tags.push_back(tag.is_string() ? tag.get<std::string>() : std::string());
    return tags;
}

// The length is counted in bytes: 17 characters of three UTF-8 bytes each make 51 and are refused.
// Spaces are barred, which keeps the space-joined list in the success answer unambiguous.
bool validTag(const std::string& tag) {
    return !tag.empty() && tag.size() <= PushPlugin::MaxTagLength && tag.find(' ') == std::string::npos;
}

}  // namespace

PushPlugin::PushPlugin(std::int64_t accessId, std::string accessKey, std::string deviceId)
    : accessId_(accessId), accessKey_(std::move(accessKey)), deviceId_(std::move(deviceId)) {}

bool PushPlugin::isEventName(std::string_view name) {
    for (std::string_view event : EventNames)
        if (event == name) return true;
    return false;
}

// The handlers hold the plug-in weakly, so the proxy does not keep it alive, and a call after its
// end throws. Each handler captures its method name as a view, which stays valid because the names
// are string literals.
std::shared_ptr<JavaObject> PushPlugin::makeProxy(std::weak_ptr<PushPlugin> self) {
    auto proxy = std::make_shared<JavaObject>(ProxyClass);
    for (std::string_view method : {"registerPush",
                                    "unregister",
                                    "bindAccount",
                                    "appendAccount",
                                    "delAccount",
                                    "delAllAccount",
                                    "setTag",
                                    "deleteTag",
                                    "setTags",
                                    "addTags",
                                    "deleteTags",
                                    "cleanTags",
                                    "getToken",
                                    "getOtherPushToken",
                                    "createNotificationChannel",
                                    "cancelNotifaction",
                                    "cancelAllNotifaction",
                                    "addLocalNotification",
                                    "setAccessId",
                                    "setAccessKey",
                                    "setOppoPushAppKeyAndSecret",
                                    "setMiPushAppIdAndKey",
                                    "setMeizuPushAppIdAndKey",
                                    "enableOtherPush",
                                    "enableDebug",
                                    "changeHuaweiBadgeNum",
                                    "resetHuaweiBadgeNum",
                                    "registerReceiverCallback"}) {
        proxy->defineMethod(std::string(method), [self, method](JavaObject&, JavaArgs args) {
            std::shared_ptr<PushPlugin> plugin = self.lock();
            if (!plugin)
                throw AndroidJavaException("android.os.DeadObjectException: the push plug-in has gone");
            return plugin->call(method, args);
        });
    }
    return proxy;
}

// Fewer than two arguments give an empty callback, for which succeed and fail send nothing. The
// values are taken by position from the end, whatever number of arguments precedes them.
PushPlugin::Callback PushPlugin::callbackOf(JavaArgs args) {
    if (args.size() < 2) return {};
    return {args[args.size() - 2].asString(), args[args.size() - 1].asString()};
}

// For index "3" and result "vip" the receiver gets "3#vip".
void PushPlugin::succeed(const Callback& cb, const std::string& result) const {
    if (!cb.object.empty()) send(cb.object, "CommonSucCallback", cb.index + "#" + result);
}

void PushPlugin::fail(const Callback& cb, int code, const std::string& message) const {
    if (!cb.object.empty())
        send(cb.object, "CommonFailCallback", cb.index + "#" + std::to_string(code) + "#" + message);
}

// Code 0 selects the success callback and any other code the failure one. The result event goes
// out in both cases, even when the call named no callback object.
void PushPlugin::answer(const Callback& cb, const std::string& event, int code,
                        const std::string& message) const {
    if (code == 0)
        succeed(cb, message);
    else
        fail(cb, code, message);
    sendEvent(event, commonParam(code, message));
}

// An event without a receiver is discarded here. Only events that came in through push wait,
// because flushPending checks for a receiver before it calls this.
void PushPlugin::sendEvent(const std::string& type, const std::string& dataJson) const {
    auto receiver = receivers_.find(type);
    if (receiver == receivers_.end()) return;
    send(receiver->second, "OnReceiverCallback", Json{{"Type", type}, {"Data", dataJson}}.dump());
}

// A positive id is used as given and replaces the entry already stored under it. Zero or less
// takes the next number from the counter, which starts at 1. The id actually used is returned so
// that callers can report it.
int PushPlugin::show(const std::string& title, const std::string& content, int notificationId) {
    if (notificationId <= 0) notificationId = nextNotificationId_++;
    notifications_[notificationId] = title + ": " + content;
    console(LogType::Log, "notification #" + std::to_string(notificationId) + " " + title + ": " + content);
    return notificationId;
}

// Runs whenever something it depends on may have changed: after a new event, a registration or a
// new receiver. Events of one type leave in arrival order, while those whose type has no receiver
// keep their place and do not hold up the others.
void PushPlugin::flushPending() {
    if (!registered_) return;
    for (auto event = pending_.begin(); event != pending_.end();) {
        if (receivers_.count(event->first) == 0) {
            ++event;
            continue;
        }
        std::string data = event->second;
        if (event->first == "onNotificationShowedResult") {
            // A notification is on screen before the application hears of it.
            Json record = Json::parse(data, nullptr, false);
            // push stores only JSON objects, which value() requires, so the parsed record is not
            // checked again.
            int id = show(record.value("Title", ""), record.value("Content", ""),
                          record.value("NotifactionId", 0));
            // The id is written back so that the application can later cancel the notification by
            // the number it was shown under, even if the event carried none.
            record["NotifactionId"] = id;
            data = record.dump();
        }
        sendEvent(event->first, data);
        // erase returns the following element, so the loop must not advance the iterator itself.
        event = pending_.erase(event);
    }
}

// Checks the whole event before queueing it, so a rejected one leaves the queue untouched.
void PushPlugin::push(const std::string& eventJson) {
    Json event = Json::parse(eventJson, nullptr, false);
    if (!event.is_object() || !event.contains("Type") || !event["Type"].is_string())
        throw std::invalid_argument("a push event is a JSON object with a \"Type\" text and its \"Data\"");
    std::string type = event["Type"].get<std::string>();
    if (!isEventName(type)) throw std::invalid_argument("unknown push event type \"" + type + "\"");
    // A missing "Data" becomes an empty object. Given as text it is parsed first, and malformed
    // text then fails the object check below.
    Json data = event.value("Data", Json::object());
    if (data.is_string()) data = Json::parse(data.get<std::string>(), nullptr, false);
    if (!data.is_object()) throw std::invalid_argument("the \"Data\" of a push event must be a JSON object");
    // Even an event that could go out at once passes through the queue, so it cannot overtake an
    // older one of the same type.
    pending_.emplace_back(type, data.dump());
    flushPending();
}

void PushPlugin::registerPush(const Callback& cb) {
    Json result = {{"Code", 0},
                   {"AccessId", accessId_},
                   {"Account", ""},
                   {"DeviceId", deviceId_},
                   {"OtherPushToken", ""},
                   {"PushChannel", 100},
                   {"Ticket", ""},
                   {"TicketType", 0},
                   {"Token", ""}};
    // An access id of 0 counts as not set. The failure reaches both the callback and the event
    // receiver, and the event carries the full record with its "Code" replaced.
    if (accessId_ == 0 || accessKey_.empty()) {
        result["Code"] = ErrorNotConfigured;
        fail(cb, ErrorNotConfigured, "accessId or accessKey is not set");
        sendEvent("onRegisterResult", result.dump());
        return;
    }
    // Has to be set before flushPending, which returns at once for an unregistered device.
    registered_ = true;
    // The token depends only on the access id and device id, so registering again with the same
    // pair repeats it: 42 and "ab" give "qelt42ab".
    token_ = "qelt" + std::to_string(accessId_) + deviceId_;
    result["Token"] = token_;
    succeed(cb, token_);
    sendEvent("onRegisterResult", result.dump());
    // Held events are released last, after the registration result has been posted.
    flushPending();
}

// Handles all six tag methods in one order: argument count, tag list, registration, validity of
// each tag, then the change. Every refusal comes before tags_ is touched, so an operation applies
// completely or not at all.
void PushPlugin::tagOperation(std::string_view method, JavaArgs args, const Callback& cb) {
    const bool deleting = method.starts_with("delete") || method == "cleanTags";
    const std::string event = deleting ? "onDeleteTagResult" : "onSetTagResult";
    std::vector<std::string> named;
    if (method == "setTag" || method == "deleteTag") {
        // The three arguments are the tag and the callback pair. The list methods take four, with
        // the JSON array in second place.
        expectArity(args, 3, method);
        named.push_back(args[0].asString());
    } else if (method == "cleanTags") {
        // No tags are named here, so the loops below do nothing and the success answer carries an
        // empty text.
        expectArity(args, 3, method);
    } else {
        expectArity(args, 4, method);
        named = tagList(args[1].asString());
        if (named.empty()) {
            answer(cb, event, ErrorInvalidArgument, "tags must be a non-empty JSON array of texts");
            return;
        }
    }
    if (!registered_) {
        answer(cb, event, ErrorNotRegistered, "the device is not registered for push");
        return;
    }
    for (const std::string& tag : named)
        if (!validTag(tag)) {
            answer(cb, event, ErrorInvalidArgument, "invalid tag \"" + tag + "\"");
            return;
        }
    // setTags replaces the set where addTags extends it. Starting from {a, b}, the list ["c"]
    // leaves {c} with setTags and {a, b, c} with addTags.
    if (method == "setTags" || method == "cleanTags") tags_.clear();
    // erase and insert return different types, so both are cast to void to fit one conditional
    // expression.
    for (const std::string& tag : named) deleting ? (void)tags_.erase(tag) : (void)tags_.insert(tag);
    std::string joined;
    // Lists the tags as requested, repeats included, and not the resulting set: ["x","y"] is
    // answered with "x y".
    for (const std::string& tag : named) joined += (joined.empty() ? "" : " ") + tag;
    answer(cb, event, 0, joined);
}

// The single entry point for the proxy's methods. The call is recorded before any check, so calls
// that end in an exception appear in the list as well. Refusals by the emulated service go out
// through answer or fail, while a wrong argument count or a malformed argument throws to the
// caller.
JavaValue PushPlugin::call(std::string_view method, JavaArgs args) {
    calls_.emplace_back(std::string(method), printed(method, args));

    if (method == "registerPush" || method == "unregister" || method == "delAllAccount") {
        expectArity(args, 2, method);
        Callback cb = callbackOf(args);
        if (method == "registerPush") {
            registerPush(cb);
        } else if (method == "unregister") {
            // Accounts and tags survive, but operations on them are refused until the next
            // registration, and pushed events wait again.
            registered_ = false;
            token_.clear();
            answer(cb, "onUnregisterResult", 0, "");
        } else if (!registered_) {
            answer(cb, "onDeleteAccountResult", ErrorNotRegistered, "the device is not registered for push");
        } else {
            accounts_.clear();
            answer(cb, "onDeleteAccountResult", 0, "");
        }
        return {};
    }
    if (method == "bindAccount" || method == "appendAccount" || method == "delAccount") {
        expectArity(args, 3, method);
        Callback cb = callbackOf(args);
        std::string account = args[0].asString();
        const std::string event = method == "delAccount" ? "onDeleteAccountResult" : "onSetAccountResult";
        if (!registered_) {
            answer(cb, event, ErrorNotRegistered, "the device is not registered for push");
        } else if (account.empty()) {
            answer(cb, event, ErrorInvalidArgument, "the account is empty");
        } else {
            // bindAccount leaves the given account as the only one, while appendAccount adds to
            // those present. Deleting an account that is not in the set still succeeds.
            if (method == "bindAccount") accounts_.clear();
            method == "delAccount" ? (void)accounts_.erase(account) : (void)accounts_.insert(account);
            answer(cb, event, 0, account);
        }
        return {};
    }
    if (method == "setTag" || method == "deleteTag" || method == "setTags" || method == "addTags" ||
        method == "deleteTags" || method == "cleanTags") {
        // The callback is read before tagOperation checks the argument count, which is why
        // callbackOf has to cope with short lists.
        tagOperation(method, args, callbackOf(args));
        return {};
    }
    if (method == "getToken" || method == "getOtherPushToken") {
        // The token is empty before a successful registration and after unregister.
        expectArity(args, 0, method);
        // No phone maker's channel runs here, so there is never another token.
        return method == "getToken" ? JavaValue(token_) : JavaValue(std::string());
    }
    if (method == "registerReceiverCallback") {
        expectArity(args, 2, method);
        std::string event = args[0].asString();
        if (!isEventName(event))
            throw AndroidJavaException::illegalArgument("unknown receiver event \"" + event + "\"");
        // There is one receiver per event type, so a later registration replaces the earlier one.
        // Events held for this type can go out right away if the device is registered.
        receivers_[event] = args[1].asString();
        flushPending();
        return {};
    }
    if (method == "createNotificationChannel") {
        expectArity(args, 6, method);
        std::string id = args[0].asString();
        channels_[id] = args[1].asString();
        console(LogType::Log, "notification channel " + id + " (" + args[1].asString() + ")" +
                                  (args[2].asBool() ? " vibration" : "") +
                                  (args[3].asBool() ? " lights" : "") + (args[4].asBool() ? " sound" : ""));
        return {};
    }
    if (method == "cancelNotifaction") {
        expectArity(args, 1, method);
        // Erasing an id that is not shown changes nothing, so cancelling twice does no harm.
        notifications_.erase(args[0].asInt());
        return {};
    }
    if (method == "cancelAllNotifaction") {
        expectArity(args, 0, method);
        notifications_.clear();
        return {};
    }
    if (method == "addLocalNotification") {
        expectArity(args, 1, method);
        Json message = Json::parse(args[0].asString(), nullptr, false);
        if (!message.is_object())
            throw AndroidJavaException::illegalArgument(
                "addLocalNotification takes the JSON of a local message");
        std::string when;
        for (const char* part : {"date", "hour", "min"}) {
            std::string text = message.value(part, "");
            // Empty parts are left out, and a separator appears only after earlier text: hour "9"
            // and min "05" give "9:05", and a date in front is set off by a space.
            if (!text.empty())
                when += (when.empty() ? "" : part == std::string_view("min") ? ":" : " ") + text;
        }
        std::string title = message.value("title", "");
        std::string content = message.value("content", "");
        // The notification is shown immediately; the requested time is only added to its text. The
        // event below reports the content without that addition.
        int id = show(title, when.empty() ? content : content + " (" + when + ")",
                      message.value("notificationId", 0));
        Json showed = {{"Activity", message.value("activity", "")},
                       {"Title", title},
                       {"Content", content},
                       {"CustomContent", message.value("customContent", "")},
                       {"MsgId", message.value("msgId", std::int64_t{0})},
                       {"NotifactionId", id},
                       {"NotificationActionType", message.value("action_type", 0)},
                       {"PushChannel", 0}};
        // Sent directly and not queued: it needs no registration, and it is lost if no receiver is
        // set for it at this moment.
        sendEvent("onNotificationShowedResult", showed.dump());
        return {};
    }
    if (method == "setAccessId") {
        expectArity(args, 1, method);
        // A new id does not alter the current registration or token; it takes effect at the next
        // registerPush.
        accessId_ = args[0].asLong();
        return {};
    }
    if (method == "setAccessKey") {
        expectArity(args, 1, method);
        accessKey_ = args[0].asString();
        return {};
    }
    if (method == "setOppoPushAppKeyAndSecret" || method == "setMiPushAppIdAndKey" ||
        method == "setMeizuPushAppIdAndKey") {
        // The makers' own channels are not reachable here; their keys are accepted and unused.
        if (args.size() != 0 && args.size() != 2) expectArity(args, 2, method);
        // The values are discarded, but reading them still rejects an argument that is not a
        // string.
        for (const JavaValue& arg : args) (void)arg.asString();
        return {};
    }
    if (method == "enableOtherPush") {
        expectArity(args, 1, method);
        std::string flag = args[0].asString();
        // The flag arrives as text, so anything but the two exact lower-case words is refused
        // before the setting changes.
        if (flag != "true" && flag != "false")
            throw AndroidJavaException::illegalArgument("enableOtherPush takes \"true\" or \"false\"");
        otherPush_ = flag == "true";
        return {};
    }
    if (method == "enableDebug") {
        expectArity(args, 1, method);
        debug_ = args[0].asInt() != 0;
        return {};
    }
    if (method == "changeHuaweiBadgeNum") {
        expectArity(args, 1, method);
        badge_ = args[0].asInt();
        return {};
    }
    if (method == "resetHuaweiBadgeNum") {
        expectArity(args, 0, method);
        badge_ = 0;
        return {};
    }
    // A name added to the list in makeProxy also needs a branch above, otherwise calls to it end
    // here.
    throw AndroidJavaException::noSuchMethod(ProxyClass, std::string(method));
}

}  // namespace qelt
